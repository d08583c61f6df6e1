#include "command_text.h"

#include <cctype>

namespace tavrin::standin {
namespace {

// Characters a bare word may hold: none of them means anything to the shell.
bool isBareChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u) && u < 0x80) return true;
  switch (c) {
    case '-': case '.': case '_': case '/': case ':': case '=': case '+': case ',': case '\\':
      return true;
    default:
      return false;
  }
}

struct Token {
  std::string text;
  bool quoted = false;  // held a single-quoted piece
};

ParseResult refuse(std::string why) {
  ParseResult r;
  r.error = std::move(why);
  return r;
}

std::string describeChar(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b >= 0xC0) n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  return "第 " + std::to_string(at + 1) + " 个字节处的 \"" + std::string(text.substr(at, n)) + "\"";
}

bool splitTokens(std::string_view text, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    Token token;
    bool any = false;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      if (text[i] == '\'') {
        token.quoted = true;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            error = "单引号没有闭合";
            return false;
          }
          if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
              token.text.push_back('\'');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          token.text.push_back(text[i++]);
        }
        any = true;
      } else if (isBareChar(text[i])) {
        token.text.push_back(text[i++]);
        any = true;
      } else {
        error = "引号之外不允许出现" + describeChar(text, i);
        return false;
      }
    }
    if (any) tokens.push_back(std::move(token));
  }
  return true;
}

bool isStartProcess(const Token& token) {
  if (token.quoted) return false;
  const std::string_view word = "start-process";
  if (token.text.size() != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(token.text[k])) != word[k]) return false;
  }
  return true;
}

}  // namespace

ParseResult parseCommandText(std::string_view text) {
  std::vector<Token> tokens;
  std::string error;
  if (!splitTokens(text, tokens, error)) return refuse(error);
  if (tokens.empty()) return refuse("命令为空");
  ParseResult result;
  std::size_t first = 0;
  if (isStartProcess(tokens[0])) {
    result.command.detached = true;
    first = 1;
    if (tokens.size() < 2) return refuse("Start-Process 后面缺少程序");
  } else if (tokens[0].quoted) {
    return refuse("程序名必须是不带引号的单词");
  }
  if (tokens[first].text.empty()) return refuse("程序名为空");
  if (tokens[first].text.front() == '-') return refuse("程序名不能以 - 开头");
  for (std::size_t k = first; k < tokens.size(); ++k) result.command.argv.push_back(std::move(tokens[k].text));
  result.ok = true;
  return result;
}

}  // namespace tavrin::standin
