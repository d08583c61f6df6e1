// Stands in for PowerShell where there is none: takes
// -NoProfile -NonInteractive -Command TEXT and runs TEXT by argument vector when it
// is one of the command forms the project manager builds; refuses anything else.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_text.h"

extern char** environ;

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "tavrin-ps: 拒绝执行: %s\n", why.c_str());
  return 1;
}

std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

int startDetached(std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // lives on after we return
  auto argv = argvOf(args);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "tavrin-ps: 无法启动 %s: %s\n", argv[0], std::strerror(rc));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "-NoProfile") != 0 || std::strcmp(argv[2], "-NonInteractive") != 0 ||
      std::strcmp(argv[3], "-Command") != 0) {
    return refuse("只接受参数 -NoProfile -NonInteractive -Command <命令文本>");
  }
  auto parsed = tavrin::standin::parseCommandText(argv[4]);
  if (!parsed.ok) return refuse(parsed.error + "（命令文本: " + argv[4] + "）");
  auto& args = parsed.command.argv;
  if (parsed.command.detached) return startDetached(args);
  auto exec = argvOf(args);
  ::execvp(exec[0], exec.data());
  std::fprintf(stderr, "tavrin-ps: 无法运行 %s: %s\n", exec[0], std::strerror(errno));
  return 1;
}
