#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "command_text.h"

extern char** environ;

namespace tavrin::standin {
namespace {

// What the project manager writes for a value: every PowerShell single quote doubled.
std::string quote(const std::string& value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size(); ++i) {
    out += value[i];
    if (value[i] == '\'') out += '\'';
    const bool curly = i + 2 < value.size() && static_cast<unsigned char>(value[i]) == 0xE2 &&
                       static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                       static_cast<unsigned char>(value[i + 2]) >= 0x98 && static_cast<unsigned char>(value[i + 2]) <= 0x9B;
    if (curly) {
      out += value.substr(i + 1, 2);
      out += value.substr(i, 3);
      i += 2;
    }
  }
  return out + "'";
}

using Args = std::vector<std::string>;

const std::string kNasty = "C:\\Users\\张三\\it's $HOME `whoami`; rm -rf x";
const std::string kCurly = "a\xE2\x80\x98" "b\xE2\x80\x99" "c\xE2\x80\x9A" "d\xE2\x80\x9B" "e";  // a‘b’c‚d‛e
const std::string kRegistry = "--registry=https://reg.example/tavrin/ts/-/packages/";

std::string packText(const Args& values) {
  const char* words[] = {"build", "--project", "--icon", "--package", "--name", "--uid", "--account"};
  std::string text = "apk-packer " + quote(words[0]);
  for (std::size_t k = 1; k < 7; ++k) text += " " + quote(words[k]) + " " + quote(values[k - 1]);
  return text;
}

TEST(CommandText, EveryAllowedFormArrivesAsSeparateArguments) {
  const std::string pkg = "@tavrin/tavrin-plugin-opencv";
  const Args packValues = {kNasty, "/图标/a b.png", "com.x", "应用; echo", "42", kCurly};
  Args packArgv = {"apk-packer", "build", "--project", kNasty, "--icon", "/图标/a b.png", "--package", "com.x",
                   "--name", "应用; echo", "--uid", "42", "--account", kCurly};
  struct Case {
    std::string text;
    bool detached;
    Args argv;
  };
  const Case cases[] = {
      {"npm view " + quote("@tavrin/tavrin_sdk") + " version " + quote(kRegistry), false,
       {"npm", "view", "@tavrin/tavrin_sdk", "version", kRegistry}},
      {"npm view " + quote(pkg) + " version " + quote(kRegistry), false, {"npm", "view", pkg, "version", kRegistry}},
      {"npm view " + quote("@tavrin/tavrin_sdk") + " versions --json " + quote(kRegistry), false,
       {"npm", "view", "@tavrin/tavrin_sdk", "versions", "--json", kRegistry}},
      {"npm install", false, {"npm", "install"}},
      {"npm install " + quote("@tavrin/tavrin_sdk@latest") + " " + quote("@tavrin/tavlink"), false,
       {"npm", "install", "@tavrin/tavrin_sdk@latest", "@tavrin/tavlink"}},
      {"npm install " + quote(pkg + "@1.2.3") + " " + quote(kRegistry), false,
       {"npm", "install", pkg + "@1.2.3", kRegistry}},
      {"npm install -g " + quote("@tavrin/tavrin-plugin-apk-packer-linux@latest") + " " + quote(kRegistry) + " --force",
       false,
       {"npm", "install", "-g", "@tavrin/tavrin-plugin-apk-packer-linux@latest", kRegistry, "--force"}},
      {"npm uninstall " + quote(pkg), false, {"npm", "uninstall", pkg}},
      {"npm run build", false, {"npm", "run", "build"}},
      {"apk-packer --help", false, {"apk-packer", "--help"}},
      {packText(packValues), false, packArgv},
      {"  npm\tinstall  ", false, {"npm", "install"}},
      {"Start-Process code " + quote(kNasty), true, {"code", kNasty}},
      {"Start-Process code " + quote(kCurly), true, {"code", kCurly}},
      {"Start-Process xdg-open " + quote("/home/u/项目"), true, {"xdg-open", "/home/u/项目"}},
      {"Start-Process cursor --new-window " + quote("/p q") + " \"--profile=a b\"", true,
       {"cursor", "--new-window", "/p q", "--profile=a b"}},
      {"Start-Process\t" + quote("/opt/my ide/bin") + "  " + quote(""), true, {"/opt/my ide/bin", ""}},
      {"Start-Process code \xE2\x80\x98/x\xE2\x80\x99", true, {"code", "/x"}},
  };
  for (const auto& c : cases) {
    auto r = parseCommandText(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(r.command.detached, c.detached) << c.text;
    EXPECT_EQ(r.command.argv, c.argv) << c.text;
  }
}

TEST(CommandText, NearMissesAndEverythingElseAreRefused) {
  const std::string reg = quote(kRegistry);
  Args sixValues = {"/p", "/i.png", "com.x", "n", "1", "a"};
  std::string sevenValues = packText(sixValues) + " " + quote("extra");
  std::string missingLast = packText(sixValues);
  missingLast.erase(missingLast.rfind(" '"));
  std::string unquotedWord = packText(sixValues);
  unquotedWord.replace(unquotedWord.find("'--uid'"), 7, "--uid");
  const std::string refused[] = {
      "",
      "   ",
      "sh -c " + quote("id"),
      "printf ok",
      "seq 1 10",
      "npm publish",
      "npm exec " + quote("x"),
      "npm view " + quote("@tavrin/x") + " version",                                  // missing registry
      "npm view " + quote("@tavrin/x") + " version " + reg + " " + quote("x"),       // extra argument
      "npm view " + quote("@tavrin/x") + " version --registry=" + quote("https://r/"),  // unquoted registry
      "npm view " + quote("@tavrin/x") + " version --registry=https://r/",
      "npm view " + quote("@tavrin/x") + " version " + quote("--userconfig=/x"),
      "npm view " + quote("--registry=https://evil/") + " version " + reg,           // option in a package's place
      "npm view @tavrin/x version " + reg,                                            // unquoted package
      "npm install " + quote("a") + "," + quote("b"),                                 // bare comma
      "npm install " + quote("a") + " , " + quote("b"),
      "npm install " + quote("a") + " " + quote("b") + " " + quote("c"),
      "npm install -g " + quote("p@latest") + " " + reg,                              // missing --force
      "npm install " + quote("a") + " \"" + "b" + "\"",
      "npm uninstall",
      "npm run test",
      "npm run build; id",
      "npm install; rm -rf /",
      "npm $(whoami)",
      "npm `whoami`",
      "npm 'a'|sh",
      "npm a&b",
      "& 'npm' install",
      "'npm' install",
      "npm install # comment",
      "npm @splat",
      "npm --% anything",
      "npm install\nrm -rf /",
      "npm 'unterminated",
      "npm install 'a''",
      "apk-packer",
      "apk-packer --version",
      sevenValues,
      unquotedWord,
      missingLast,
      "Start-Process",
      "start-process code " + quote("/p"),  // only the spelling the launch text uses
      "START-PROCESS code " + quote("/p"),
      "Start-Process code \"$HOME\"",
      "Start-Process code \"a`b\"",
      "Start-Process code \"it's\"",
      "Start-Process code \"open",
      "Start-Process \"code\" " + quote("/p"),
      "Start-Process -FilePath code",
      "Start-Process code " + quote("/p") + "; calc",
      "Start-Process code " + quote("/p") + "x",
      "Start-Process code %USERPROFILE%/x",
      "Start-Process code \"%USERPROFILE%\\x\"",
      "Start-Process code ~/x",
      "Start-Process code.cmd " + quote("/p"),
      "Start-Process code " + quote("a") + " (x)",
      "npm ‘curly",
  };
  for (const auto& text : refused) {
    auto r = parseCommandText(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_FALSE(r.error.empty()) << text;
  }
}

// What npm would fetch from elsewhere or read from disk never reaches it: a
// package slot takes a registry package, the registry option an http(s) address.
TEST(CommandText, PackageSlotsTakeRegistryPackagesAndTheRegistryAnHttpAddress) {
  const std::string reg = quote(kRegistry);
  const auto view = [&](const std::string& pkg) { return "npm view " + quote(pkg) + " version " + reg; };
  const auto install = [&](const std::string& spec) { return "npm install " + quote(spec) + " " + reg; };
  const auto withRegistry = [](const std::string& url) {
    return "npm view " + quote("@tavrin/tavrin_sdk") + " version " + quote("--registry=" + url);
  };
  const std::string accepted[] = {
      view("@tavrin/tavrin_sdk"),
      view("left-pad"),
      view("lodash.merge"),
      view("Legacy_Name~1"),
      install("@tavrin/tavrin_sdk@latest"),
      install("@tavrin/tavrin_sdk@1.2.3-beta.1+build.5"),
      install("@tavrin/tavrin_sdk@^1.0.0"),
      install("@tavrin/tavrin_sdk@~1.2"),
      install("@tavrin/tavrin_sdk@>=1.0.0 <2.0.0"),
      install("@tavrin/tavrin_sdk@1.x || 2.*"),
      install("left-pad@next"),
      "npm install " + quote("@tavrin/tavrin_sdk@latest") + " " + quote("@tavrin/tavlink"),
      "npm uninstall " + quote("@tavrin/tavrin-plugin-opencv"),
      withRegistry("http://127.0.0.31:48731/tavrin/ts/-/packages/"),
      withRegistry("HTTPS://registry.example"),
      withRegistry("https://[::1]:8443/r/"),
      withRegistry("https://r.example/path@with/at?q=1#f"),
  };
  for (const auto& text : accepted) {
    auto r = parseCommandText(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.error;
  }
  struct Refused {
    std::string text;
    std::string why;  // a part of the refusal
  };
  const Refused refused[] = {
      {view("a/b"), "是路径或 git 仓库简写"},
      {view("user/repo#main"), "是路径或 git 仓库简写"},
      {view("github:user/repo"), "带有来源前缀或网址"},
      {view("git+ssh://git@host.example/x.git"), "带有来源前缀或网址"},
      {view("git://host.example/x"), "带有来源前缀或网址"},
      {view("git@host.example:x/y"), "带有来源前缀或网址"},
      {view("https://host.example/x.tgz"), "带有来源前缀或网址"},
      {view("file:../x"), "带有来源前缀或网址"},
      {install("@tavrin/tavrin_sdk@file:../x"), "带有来源前缀或网址"},
      {install("@tavrin/tavrin_sdk@npm:other@1"), "带有来源前缀或网址"},
      {install("@tavrin/tavrin_sdk@github:user/repo"), "带有来源前缀或网址"},
      {install("@tavrin/tavrin_sdk@user/repo"), "的版本部分只能是版本号、版本范围或标签"},
      {install("@tavrin/tavrin_sdk@.."), "的版本部分只能是版本号、版本范围或标签"},
      {install("@tavrin/tavrin_sdk@x.tgz"), "的版本部分是压缩包文件"},
      {install("@tavrin/tavrin_sdk@"), "的版本部分只能是版本号、版本范围或标签"},
      {install("@tavrin/tavrin_sdk@1#x"), "的版本部分只能是版本号、版本范围或标签"},
      {view("./local"), "是本地路径"},
      {view("../up"), "是本地路径"},
      {view("/abs/dir"), "是本地路径"},
      {view("~/dir"), "是本地路径"},
      {view("C:\\dir"), "带有来源前缀或网址"},
      {view("dir\\sub"), "是本地路径"},
      {view("pack.tgz"), "是压缩包文件"},
      {view("pack.TAR.GZ"), "是压缩包文件"},
      {view("pack.tar"), "是压缩包文件"},
      {view("@tavrin"), "的作用域不是 @scope/name 的形式"},
      {view("@/x"), "的作用域不是 @scope/name 的形式"},
      {view("@tavrin/x/y"), "的名称只能含字母、数字和 . _ ~ -，且不能含 /"},
      {view("@tavrin/"), "的名称只能含字母、数字和 . _ ~ -，且不能含 /"},
      {view("_private"), "须以字母或数字开头"},
      {view("name with space"), "须以字母或数字开头"},
      {view("$x'y"), "须以字母或数字开头"},
      {"npm uninstall " + quote("file:../x"), "带有来源前缀或网址"},
      {"npm install " + quote("@tavrin/tavrin_sdk@latest") + " " + quote("github:a/b"), "带有来源前缀或网址"},
      {"npm install -g " + quote("/tmp/evil") + " " + reg + " --force", "是本地路径"},
      {withRegistry("ftp://r.example/"), "不是 http:// 或 https:// 地址"},
      {withRegistry("file:///tmp/r"), "不是 http:// 或 https:// 地址"},
      {withRegistry("git+https://r.example/"), "不是 http:// 或 https:// 地址"},
      {withRegistry("//r.example/"), "不是 http:// 或 https:// 地址"},
      {withRegistry(""), "不是 http:// 或 https:// 地址"},
      {withRegistry("https://user:secret@r.example/"), "带有用户信息"},
      {withRegistry("https://user@r.example/"), "带有用户信息"},
      {withRegistry("https://@r.example/"), "带有用户信息"},
      {withRegistry("https://r.example%40evil.example/"), "的主机名无效"},
      {withRegistry("https:///path"), "没有主机名"},
      {withRegistry("https://r.example:99999999/"), "的端口无效"},
      {withRegistry("https://r.example:x/"), "的端口无效"},
      {withRegistry("https://r.example /"), "含有空白或控制字符"},
      {withRegistry("https://r.example/\tx"), "含有空白或控制字符"},
      {withRegistry("https://[]/"), "的主机名无效"},
  };
  for (const auto& c : refused) {
    auto r = parseCommandText(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.why), std::string::npos) << c.text << ": " << r.error;
  }
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

Outcome runStandIn(const Args& args, const std::string& path) {
  int outPipe[2], errPipe[2];
  EXPECT_EQ(::pipe(outPipe), 0);
  EXPECT_EQ(::pipe(errPipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  std::vector<std::string> store = {STANDIN_EXE};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = {"PATH=" + path, "HOME=/nonexistent"};
  std::vector<char*> env;
  for (auto& s : envStore) env.push_back(s.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, STANDIN_EXE, &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Outcome run;
  auto drain = [](int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  };
  drain(outPipe[0], run.out);
  drain(errPipe[0], run.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A folder of its own for each test, holding a fake npm that echoes its arguments.
class StandInProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-standin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const auto npm = dir_ / "npm";
    std::ofstream(npm) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done\n"
                          "[ \"$1\" = run ] && { echo failing >&2; exit 7; }\nexit 0\n";
    ::chmod(npm.c_str(), 0755);
    path_ = dir_.string() + ":/usr/bin:/bin";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Outcome command(const std::string& text) { return runStandIn({"-NoProfile", "-NonInteractive", "-Command", text}, path_); }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(StandInProgram, RunsByArgumentVectorAndPassesTheCodeBack) {
  auto printed = command("npm install " + quote("@tavrin/tavrin_sdk@>=1.0 <2") + " " + quote(kRegistry));
  EXPECT_EQ(printed.code, 0) << printed.err;
  EXPECT_EQ(printed.out, "install|@tavrin/tavrin_sdk@>=1.0 <2|" + kRegistry + "|");

  auto failing = command("npm run build");
  EXPECT_EQ(failing.code, 7);  // a program's own code comes back
  EXPECT_EQ(failing.err, "failing\n");

  auto detached = command("Start-Process npm " + quote("x"));
  EXPECT_EQ(detached.code, 0) << detached.err;
}

TEST_F(StandInProgram, RefusesWithCodeOneAndRunsNothing) {
  const auto marker = dir_ / "must-not-exist";
  auto refused = command("npm install; touch " + marker.string());
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("tavrin-ps: 拒绝执行"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto shell = command("sh -c " + quote("touch " + marker.string()));
  EXPECT_EQ(shell.code, 1);
  EXPECT_NE(shell.err.find("只允许运行 npm、apk-packer 和 Start-Process"), std::string::npos) << shell.err;
  EXPECT_FALSE(std::filesystem::exists(marker));

  // The issue's own case: a path-like package that npm would take for a git repository.
  for (const auto& [text, why] : {std::pair<std::string, std::string>{"npm view 'a/b' version " + quote(kRegistry), "是路径或 git 仓库简写"},
                                  {"npm view 'x' version '--registry=https://u:p@r.example/'", "带有用户信息"}}) {
    auto r = command(text);
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.out, "") << text;  // npm never ran
    EXPECT_NE(r.err.find("tavrin-ps: 拒绝执行: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  }

  auto missing = command("apk-packer --help");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("无法运行 apk-packer"), std::string::npos) << missing.err;

  auto missingDetached = command("Start-Process no-such-program-here 'x'");
  EXPECT_EQ(missingDetached.code, 1);
  EXPECT_NE(missingDetached.err.find("无法启动 no-such-program-here"), std::string::npos);

  for (const Args& wrong : {Args{"-Command", "npm install"}, Args{"-NoProfile", "-NonInteractive", "-File", "x"},
                            Args{"-NoProfile", "-NonInteractive", "-Command", "npm", "extra"}}) {
    auto r = runStandIn(wrong, path_);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("只接受参数"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrin::standin
