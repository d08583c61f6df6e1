/*
 * Starts child programs with posix_spawnp and finds programs along PATH. launchChild creates
 * close-on-exec pipes for the standard streams the LaunchSpec asks for, and wires those pipes or
 * /dev/null onto descriptors 0 to 2. It closes every other descriptor in the child and puts the
 * child in its own process group. It builds the environment by inheriting the host's unless
 * cleared, then applying spec.env over it. The host keeps only the parent ends returned in
 * LaunchedChild, and the child ends are closed here whatever the outcome.
 */
#include "shell/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/text.h"

extern char** environ;

namespace tavrin::services::shell {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    // O_CLOEXEC keeps these ends out of any other program the host starts meanwhile. In this
    // child, dup2 onto 0 to 2 creates copies without that flag, so those copies survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void closeBoth() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    read = write = -1;
  }
};

std::vector<std::string> environmentFor(const LaunchSpec& spec) {
  std::map<std::string, std::string> vars;
  if (spec.envMode != LaunchSpec::Env::Clear) {
    for (char** e = environ; e && *e; ++e) {
      std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  // The map holds one value per name, so a spec.env entry replaces an inherited one. Inherited
  // entries without '=' are dropped, and the output comes sorted by name.
  for (const auto& [k, v] : spec.env) vars[k] = v;
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

std::optional<std::string> findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry, from a leading, trailing or doubled ':', stands for the current
    // directory.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

Result<LaunchedChild> launchChild(const LaunchSpec& spec) {
  Pipe in, out, err;
  if ((spec.pipeStdin && !in.open()) || (spec.captureOutput && (!out.open() || !err.open()))) {
    // errno is saved before the closes below can overwrite it.
    const int e = errno;
    in.closeBoth();
    out.closeBoth();
    err.closeBoth();
    return fail(osErrorText(e));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.pipeStdin) {
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (spec.captureOutput) {
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Whatever else the host has open stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (spec.cwd) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, and the host ignores SIGPIPE through
  // ignoreBrokenPipes. SIGPIPE is therefore reset to its default in the child, and the child's
  // signal mask is emptied.
  sigaddset(&defaults, SIGPIPE);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &noneBlocked);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so kill reaches what it starts
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argvStore;
  argvStore.push_back(spec.program);
  argvStore.insert(argvStore.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = environmentFor(spec);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, spec.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent drops the child's ends whether or not the spawn worked. While the host held
  // out.write, reads on out.read would never see end-of-file.
  if (in.read >= 0) ::close(in.read);
  if (out.write >= 0) ::close(out.write);
  if (err.write >= 0) ::close(err.write);
  if (rc != 0) {
    if (in.write >= 0) ::close(in.write);
    if (out.read >= 0) ::close(out.read);
    if (err.read >= 0) ::close(err.read);
    return fail(osErrorText(rc));
  }
  return LaunchedChild{pid, in.write, out.read, err.read};
}

}  // namespace tavrin::services::shell
