#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "command_text.h"

extern char** environ;

namespace tavrin::standin {
namespace {

// What the project manager writes for a value.
std::string quote(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += "''";
    else out += c;
  }
  return out + "'";
}

using Args = std::vector<std::string>;

const std::string kNasty = "C:\\Users\\张三\\it's $HOME `whoami`; rm -rf x";
const std::string kRegistry = "https://reg.example/tavrin/ts/-/packages/";

TEST(CommandText, EveryProjectManagerFormArrivesAsSeparateArguments) {
  const std::string pkg = "@tavrin/plugin-$x'y";
  struct Case {
    std::string text;
    bool detached;
    Args argv;
  };
  const Case cases[] = {
      {"npm view " + quote("@tavrin/sdk") + " version " + quote("--registry=" + kRegistry), false,
       {"npm", "view", "@tavrin/sdk", "version", "--registry=" + kRegistry}},
      {"npm view " + quote(pkg) + " version --registry=" + quote(kRegistry), false,
       {"npm", "view", pkg, "version", "--registry=" + kRegistry}},
      {"npm view " + quote("@tavrin/sdk") + " versions --json " + quote("--registry=" + kRegistry), false,
       {"npm", "view", "@tavrin/sdk", "versions", "--json", "--registry=" + kRegistry}},
      {"npm install " + quote(pkg + "@1.2.3") + " " + quote("--registry=" + kRegistry), false,
       {"npm", "install", pkg + "@1.2.3", "--registry=" + kRegistry}},
      {"npm uninstall " + quote(pkg), false, {"npm", "uninstall", pkg}},
      {"npm install " + quote("@tavrin/sdk@latest") + " " + quote("@tavrin/tavlink"), false,
       {"npm", "install", "@tavrin/sdk@latest", "@tavrin/tavlink"}},
      {"npm install", false, {"npm", "install"}},
      {"npm run build", false, {"npm", "run", "build"}},
      {"npm install -g " + quote("@tavrin/tavrin-plugin-apk-packer-linux@latest") + " " +
           quote("--registry=" + kRegistry) + " --force",
       false,
       {"npm", "install", "-g", "@tavrin/tavrin-plugin-apk-packer-linux@latest", "--registry=" + kRegistry, "--force"}},
      {"apk-packer --help", false, {"apk-packer", "--help"}},
      {"apk-packer " + quote("build") + " " + quote("--project") + " " + quote(kNasty) + " " + quote("--icon") + " " +
           quote("/图标/a b.png") + " " + quote("--package") + " " + quote("com.x") + " " + quote("--name") + " " +
           quote("应用; echo") + " " + quote("--uid") + " " + quote("42") + " " + quote("--account") + " " + quote("a`b"),
       false,
       {"apk-packer", "build", "--project", kNasty, "--icon", "/图标/a b.png", "--package", "com.x", "--name",
        "应用; echo", "--uid", "42", "--account", "a`b"}},
      {"Start-Process code " + quote(kNasty), true, {"code", kNasty}},
      {"Start-Process explorer " + quote("\\home\\u\\项目"), true, {"explorer", "\\home\\u\\项目"}},
      {"Start-Process cursor --new-window " + quote("/p q"), true, {"cursor", "--new-window", "/p q"}},
      {"start-process\t" + quote("/opt/my ide/bin") + "  " + quote(""), true, {"/opt/my ide/bin", ""}},
  };
  for (const auto& c : cases) {
    auto r = parseCommandText(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
    EXPECT_EQ(r.command.detached, c.detached) << c.text;
    EXPECT_EQ(r.command.argv, c.argv) << c.text;
  }
}

TEST(CommandText, AnythingElseIsRefused) {
  const char* refused[] = {
      "",
      "   ",
      "npm install; rm -rf /",
      "npm $(whoami)",
      "npm $env:PATH",
      "npm `whoami`",
      "npm \"double\"",
      "npm 'a'|sh",
      "npm a&b",
      "& 'npm' install",
      "'npm' install",
      "npm x # comment",
      "npm @splat",
      "npm --% anything",
      "npm install\nrm -rf /",
      "npm 'unterminated",
      "npm x>y",
      "npm {x}",
      "npm (x)",
      "-npm x",
      "Start-Process",
      "npm 中文",
      "npm ‘curly’",
  };
  for (const char* text : refused) {
    auto r = parseCommandText(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_FALSE(r.error.empty()) << text;
  }
}

struct Run {
  int code = -1;
  std::string out;
  std::string err;
};

Run runStandIn(const Args& args) {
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
  pid_t pid = -1;
  EXPECT_EQ(::posix_spawn(&pid, STANDIN_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Run run;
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

TEST(StandInProgram, RunsByArgumentVectorAndRefusesWithCodeOne) {
  const Args prefix = {"-NoProfile", "-NonInteractive", "-Command"};
  auto command = [&](const std::string& text) {
    Args a = prefix;
    a.push_back(text);
    return a;
  };
  auto printed = runStandIn(command("printf " + quote("%s|") + " " + quote(kNasty) + " " + quote("")));
  EXPECT_EQ(printed.code, 0) << printed.err;
  EXPECT_EQ(printed.out, kNasty + "||");

  auto exitCode = runStandIn(command("sh -c " + quote("exit 7")));
  EXPECT_EQ(exitCode.code, 7);  // a program's own code comes back

  auto refused = runStandIn(command("printf x; touch /tmp/tavrin-standin-must-not-exist"));
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("tavrin-ps: 拒绝执行"), std::string::npos) << refused.err;
  EXPECT_NE(::access("/tmp/tavrin-standin-must-not-exist", F_OK), 0);

  auto missing = runStandIn(command("no-such-program-here x"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("无法运行 no-such-program-here"), std::string::npos);

  auto missingDetached = runStandIn(command("Start-Process no-such-program-here 'x'"));
  EXPECT_EQ(missingDetached.code, 1);
  EXPECT_NE(missingDetached.err.find("无法启动 no-such-program-here"), std::string::npos);

  auto detached = runStandIn(command("Start-Process sleep '0'"));
  EXPECT_EQ(detached.code, 0) << detached.err;

  for (const Args& wrong : {Args{"-Command", "npm install"}, Args{"-NoProfile", "-NonInteractive", "-File", "x"},
                            Args{"-NoProfile", "-NonInteractive", "-Command", "npm", "extra"}}) {
    auto r = runStandIn(wrong);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("只接受参数"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrin::standin
