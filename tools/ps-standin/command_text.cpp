/*
 * Turns one line of PowerShell-style command text into an argv, accepting only Start-Process or
 * one of a fixed list of npm and apk-packer forms; every refusal comes back as a ParseResult whose
 * error names the cause. splitTokens first cuts the text into bare words, single-quoted literals
 * and double-quoted texts, refusing any character PowerShell could interpret and taking curly
 * quotes like straight ones. A head of Start-Process goes to startProcess, which keeps the rest as
 * a detached command. Otherwise the tokens must match a form slot by slot, after which each
 * package and registry slot is checked in detail by packageSpecProblem and registryProblem.
 */
#include "command_text.h"

#include <cctype>
#include <initializer_list>

namespace tavrin::standin {
namespace {

// Quoting is kept: forms accept only Word tokens in Word slots and only Literal tokens in the
// others, so npm must be bare and a package single-quoted.
enum class Kind { Word, Literal, DoubleQuoted };

struct Token {
  Kind kind = Kind::Word;
  std::string text;
};

// Characters a bare word may hold: none of them means anything to PowerShell.
bool isBareChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The u < 0x80 test keeps the match to ASCII letters and digits, so no byte of a UTF-8 character
  // counts as bare.
  if (std::isalnum(u) && u < 0x80) return true;
  switch (c) {
    case '-': case '.': case '_': case '/': case ':': case '=': case '+': case '\\':
      return true;
    default:
      return false;
  }
}

// Length in bytes of a single-quote character at `at` (' or U+2018..U+201B), or 0.
std::size_t singleQuoteAt(std::string_view text, std::size_t at) {
  // The caller must pass at < text.size(); the at + 2 test makes sure all three bytes of a curly
  // quote are present.
  if (text[at] == '\'') return 1;
  if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
      static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (third >= 0x98 && third <= 0x9B) return 3;
  }
  return 0;
}

// Length in bytes of a double-quote character at `at` (" or U+201C..U+201E), or 0.
std::size_t doubleQuoteAt(std::string_view text, std::size_t at) {
  if (text[at] == '"') return 1;
  if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
      static_cast<unsigned char>(text[at + 1]) == 0x80) {
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (third >= 0x9C && third <= 0x9E) return 3;
  }
  return 0;
}

ParseResult refuse(std::string why) {
  ParseResult r;
  r.error = std::move(why);
  return r;
}

std::string describeChar(std::string_view text, std::size_t at) {
  // The byte count comes from the lead byte: 0xF0 and up gives 4, 0xE0 and up 3, 0xC0 and up 2,
  // else 1; for 中, lead byte 0xE4, the message shows all three bytes at a 1-based byte position.
  std::size_t n = 1;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b >= 0xC0) n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  return "第 " + std::to_string(at + 1) + " 个字节处的 \"" + std::string(text.substr(at, n)) + "\"";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a single-quoted literal starting at `i`; moves `i` past it.
bool readLiteral(std::string_view text, std::size_t& i, std::string& out, std::string& error) {
  // Any single quote opens and any closes, so straight and curly quotes may pair. Two quotes in a
  // row stand for one: 'it''s' gives it's.
  i += singleQuoteAt(text, i);
  for (;;) {
    if (i >= text.size()) {
      error = "单引号没有闭合";
      return false;
    }
    if (const auto q = singleQuoteAt(text, i)) {
      // This guard is needed because singleQuoteAt reads text[at] unchecked.
      const auto next = i + q < text.size() ? singleQuoteAt(text, i + q) : 0;
      if (next == 0) {
        i += q;
        return true;
      }
      out.append(text.substr(i + q, next));  // two quotes stand for the second
      i += q + next;
      continue;
    }
    out.push_back(text[i++]);
  }
}

// Reads a double-quoted text that PowerShell would leave as it is.
bool readDoubleQuoted(std::string_view text, std::size_t& i, std::string& out, std::string& error) {
  // There are no escapes: a $, a backtick or any single quote inside refuses the text, so what is
  // kept is exactly the characters between the quotes.
  i += doubleQuoteAt(text, i);
  for (;;) {
    if (i >= text.size()) {
      error = "双引号没有闭合";
      return false;
    }
    if (const auto q = doubleQuoteAt(text, i)) {
      i += q;
      return true;
    }
    if (text[i] == '$' || text[i] == '`' || singleQuoteAt(text, i)) {
      error = "双引号内不允许出现" + describeChar(text, i);
      return false;
    }
    out.push_back(text[i++]);
  }
}

// Tokens are split on spaces and tabs only, and each must end at a blank or the end of text: in
// npm install; the word install stops at ; and the missing blank is refused. A character that
// starts no token is refused as outside quotes.
bool splitTokens(std::string_view text, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    Token token;
    if (singleQuoteAt(text, i)) {
      token.kind = Kind::Literal;
      if (!readLiteral(text, i, token.text, error)) return false;
    } else if (doubleQuoteAt(text, i)) {
      token.kind = Kind::DoubleQuoted;
      if (!readDoubleQuoted(text, i, token.text, error)) return false;
    } else {
      while (i < text.size() && isBareChar(text[i])) token.text.push_back(text[i++]);
      if (token.text.empty()) {
        error = "引号之外不允许出现" + describeChar(text, i);
        return false;
      }
    }
    if (i < text.size() && !isBlank(text[i])) {
      error = "参数之间必须用空格分开：" + describeChar(text, i);
      return false;
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) return false;
  }
  return true;
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && equalsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

bool startsWithNoCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && equalsIgnoreCase(text.substr(0, head.size()), head);
}

bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x80 && std::isalnum(u)) || c == '.' || c == '_' || c == '~' || c == '-';
}

// One part of a package name: a letter or digit, then letters, digits and . _ ~ -.
bool isNamePart(std::string_view part) {
  // A part is 1 to 214 bytes and starts with an ASCII letter or digit.
  if (part.empty() || part.size() > 214) return false;
  const auto first = static_cast<unsigned char>(part.front());
  if (first >= 0x80 || !std::isalnum(first)) return false;
  for (char c : part) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

// A version, a range ("^1.2.0", ">=1 <2", "1.x || 2") or a tag ("latest", "beta").
bool isVersionSpec(std::string_view spec) {
  // Only ASCII letters, digits, the listed punctuation and spaces pass, and a leading . is
  // refused, so ^1.2.0, >=1 <2 and 1.x || 2 pass while anything with / or : fails.
  if (spec.empty() || spec.front() == '.') return false;
  for (char c : spec) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) continue;
    if (std::string_view(".-_+^~<>=*| ").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// npm takes a name or spec ending so for a package file on disk.
bool namesAnArchive(std::string_view text) {
  return endsWithNoCase(text, ".tgz") || endsWithNoCase(text, ".tar") || endsWithNoCase(text, ".tar.gz");
}

// Why `value` is not a package on the registry: "name" or "@scope/name", each
// optionally followed by "@" and a version, range or tag. Empty when it is one.
std::string packageSpecProblem(std::string_view value) {
  // value.front() needs a non-empty value, which fits() already ensures for Package slots. A ':'
  // anywhere is checked first, so source-prefixed specs fail before the name rules.
  const std::string shown = "包 \"" + std::string(value) + "\" ";
  if (value.find(':') != std::string_view::npos)
    return shown + "带有来源前缀或网址（如 file:、git:、github:、http:），只接受注册表上的包";
  if (value.front() == '.' || value.front() == '/' || value.front() == '\\' || value.front() == '~' ||
      value.find('\\') != std::string_view::npos)
    return shown + "是本地路径，只接受注册表上的包";
  std::string_view rest = value;
  std::size_t at = std::string_view::npos;
  // For @types/node@^20 the scope part is types, the name part node, up to the next @ after the
  // slash, and the spec ^20.
  if (rest.front() == '@') {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || !isNamePart(rest.substr(1, slash - 1)))
      return shown + "的作用域不是 @scope/name 的形式";
    at = rest.find('@', slash);
    if (!isNamePart(rest.substr(slash + 1, at == std::string_view::npos ? rest.npos : at - slash - 1)))
      return shown + "的名称只能含字母、数字和 . _ ~ -，且不能含 /";
  } else {
    // Unscoped, the name ends at the first @; a / in it, as in user/repo, is reported as a path or
    // git shorthand.
    at = rest.find('@');
    if (!isNamePart(rest.substr(0, at)))
      return shown + (rest.substr(0, at).find('/') != std::string_view::npos
                          ? "是路径或 git 仓库简写，只接受注册表上的包"
                          : "的名称只能含字母、数字和 . _ ~ -，且须以字母或数字开头");
  }
  // The archive check covers the whole name, scope included, in both branches.
  const auto name = value.substr(0, at);
  if (namesAnArchive(name)) return shown + "是压缩包文件，只接受注册表上的包";
  if (at != std::string_view::npos) {
    // An empty spec, as in name@, fails isVersionSpec.
    const auto spec = value.substr(at + 1);
    if (!isVersionSpec(spec)) return shown + "的版本部分只能是版本号、版本范围或标签";
    if (namesAnArchive(spec)) return shown + "的版本部分是压缩包文件，只接受注册表上的包";
  }
  return {};
}

// Why "--registry=<url>" is not an http(s) address without user info; empty when it is.
std::string registryProblem(std::string_view option) {
  // The option must begin with --registry=, which fits() ensures for Registry slots.
  const auto url = option.substr(std::string_view("--registry=").size());
  const std::string shown = "仓库地址 \"" + std::string(url) + "\" ";
  std::size_t afterScheme = 0;
  if (startsWithNoCase(url, "https://")) afterScheme = 8;
  else if (startsWithNoCase(url, "http://")) afterScheme = 7;
  else return shown + "不是 http:// 或 https:// 地址";
  // The whole address is scanned, so a space or control byte anywhere, also in the path, refuses
  // it.
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return shown + "含有空白或控制字符";
  }
  // The authority ends at the first /, ?, # or backslash after the scheme; only an @ there counts
  // as user info.
  const auto end = url.find_first_of("/?#\\", afterScheme);
  const auto authority = url.substr(afterScheme, end == std::string_view::npos ? url.npos : end - afterScheme);
  if (authority.find('@') != std::string_view::npos)
    return shown + "带有用户信息，仓库地址不能带用户名或密码";
  std::string_view host = authority;
  // A bracketed host must hold at least one hex digit, colon or dot, and only an optional :port
  // may follow the ].
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos || close == 1) return shown + "的主机名无效";
    for (char c : host.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return shown + "的主机名无效";
    }
    host = host.substr(close + 1);
    if (!host.empty() && host.front() != ':') return shown + "的主机名无效";
  } else {
    const auto colon = host.find(':');
    const auto name = host.substr(0, colon);
    if (name.empty()) return shown + "没有主机名";
    for (char c : name) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || (!std::isalnum(u) && c != '.' && c != '-')) return shown + "的主机名无效";
    }
    host = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
  }
  // host now holds only what follows the name, so a port is 1 to 5 ASCII digits: :8443 gives 8443.
  if (!host.empty()) {  // ":<port>"
    const auto port = host.substr(1);
    if (port.empty() || port.size() > 5) return shown + "的端口无效";
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return shown + "的端口无效";
    }
  }
  return {};
}

// One element of an allowed form.
struct Slot {
  // Word matches a bare word equal to text; Package, Registry and Value take single-quoted
  // literals of their shape; Fixed takes a literal equal to text.
  enum Type { Word, Package, Registry, Fixed, Value } type;
  std::string_view text;  // the word for Word, the literal's value for Fixed
};

bool fits(const Token& token, const Slot& slot) {
  switch (slot.type) {
    case Slot::Word:
      return token.kind == Kind::Word && token.text == slot.text;
    case Slot::Package:  // never an option; what it names is checked once the form is known
      return token.kind == Kind::Literal && !token.text.empty() && token.text.front() != '-';
    case Slot::Registry:
      // rfind with position 0 is a prefix test.
      return token.kind == Kind::Literal && token.text.rfind("--registry=", 0) == 0;
    case Slot::Fixed:
      return token.kind == Kind::Literal && token.text == slot.text;
    case Slot::Value:
      return token.kind == Kind::Literal;
  }
  return false;
}

using Form = std::initializer_list<Slot>;

constexpr Slot W(std::string_view w) { return {Slot::Word, w}; }
constexpr Slot F(std::string_view v) { return {Slot::Fixed, v}; }
constexpr Slot kPkg{Slot::Package, {}};
constexpr Slot kReg{Slot::Registry, {}};
constexpr Slot kVal{Slot::Value, {}};

// The table is built once; each form fixes the exact token count and order, and forms are tried
// top to bottom.
const std::initializer_list<Form>& allowedForms() {
  static const std::initializer_list<Form> forms = {
      {W("npm"), W("view"), kPkg, W("version"), kReg},
      {W("npm"), W("view"), kPkg, W("versions"), W("--json"), kReg},
      {W("npm"), W("install")},
      {W("npm"), W("install"), kPkg, kPkg},
      {W("npm"), W("install"), kPkg, kReg},
      {W("npm"), W("install"), W("-g"), kPkg, kReg, W("--force")},
      {W("npm"), W("uninstall"), kPkg},
      {W("npm"), W("run"), W("build")},
      {W("apk-packer"), W("--help")},
      {W("apk-packer"), F("build"), F("--project"), kVal, F("--icon"), kVal, F("--package"), kVal, F("--name"), kVal,
       F("--uid"), kVal, F("--account"), kVal},
  };
  return forms;
}

bool matches(const std::vector<Token>& tokens, const Form& form) {
  if (tokens.size() != form.size()) return false;
  std::size_t k = 0;
  for (const auto& slot : form) {
    if (!fits(tokens[k++], slot)) return false;
  }
  return true;
}

// What a Windows shell or program would expand in a launch template; here it is refused.
std::string_view windowsOnlyPart(std::string_view text) {
  // Parts are searched case-insensitively anywhere in the text, in the listed order, so a word
  // containing ~ or .CMD is caught.
  for (std::string_view part : {"%USERPROFILE%", "$env:", "~", ".cmd"}) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at) {
      if (equalsIgnoreCase(text.substr(at, part.size()), part)) return part;
    }
  }
  return {};
}

// tokens[0], the Start-Process word, is dropped and the program and arguments are moved out of
// tokens. Literals pass untouched; words and double-quoted texts are checked for Windows-only
// parts.
ParseResult startProcess(std::vector<Token>& tokens) {
  if (tokens.size() < 2) return refuse("Start-Process 后面缺少程序");
  if (tokens[1].kind == Kind::DoubleQuoted) return refuse("Start-Process 的程序必须是单词或单引号文本");
  if (tokens[1].text.empty()) return refuse("程序名为空");
  if (tokens[1].text.front() == '-') return refuse("程序名不能以 - 开头");
  ParseResult result;
  result.command.detached = true;
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    if (tokens[k].kind != Kind::Literal) {
      if (const auto part = windowsOnlyPart(tokens[k].text); !part.empty())
        return refuse("命令模板中的 \"" + std::string(part) + "\" 只在 Windows 上有意义，这里不展开");
    }
    result.command.argv.push_back(std::move(tokens[k].text));
  }
  result.ok = true;
  return result;
}

}  // namespace

ParseResult parseCommandText(std::string_view text) {
  std::vector<Token> tokens;
  std::string error;
  if (!splitTokens(text, tokens, error)) return refuse(error);
  if (tokens.empty()) return refuse("命令为空");
  const Token& head = tokens[0];
  // Only the exact bare word Start-Process takes this path; a quoted or differently cased one
  // falls through to the forms and is refused.
  if (head.kind == Kind::Word && head.text == "Start-Process") return startProcess(tokens);
  for (const auto& form : allowedForms()) {
    if (!matches(tokens, form)) continue;
    std::size_t k = 0;
    // Once a form fits, a failing package or registry refuses the whole command and no later form
    // is tried. The Package slot's leading - rule keeps npm install 'a' '--registry=<url>' off the
    // two-package form, so it reaches the registry form.
    for (const auto& slot : form) {
      const std::string& value = tokens[k++].text;
      if (slot.type == Slot::Package) {
        if (auto why = packageSpecProblem(value); !why.empty()) return refuse(why);
      } else if (slot.type == Slot::Registry) {
        if (auto why = registryProblem(value); !why.empty()) return refuse(why);
      }
    }
    ParseResult result;
    // argv keeps every token, the npm or apk-packer head included.
    for (auto& t : tokens) result.command.argv.push_back(std::move(t.text));
    result.ok = true;
    return result;
  }
  // Without a match, double quotes are reported first, then an unknown head, then a wrong form of
  // npm or apk-packer.
  for (const auto& t : tokens) {
    if (t.kind == Kind::DoubleQuoted) return refuse("npm 和 apk-packer 的参数不允许使用双引号");
  }
  if (head.kind != Kind::Word || (head.text != "npm" && head.text != "apk-packer"))
    return refuse("只允许运行 npm、apk-packer 和 Start-Process");
  return refuse("不是项目管理使用的 " + head.text + " 命令形式");
}

}  // namespace tavrin::standin
