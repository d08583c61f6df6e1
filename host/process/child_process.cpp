/*
 * Starts programs as child processes. launchChild checks the launch for NUL bytes, opens pipes,
 * builds argv, the environment and the candidate paths, then has ChildStarter's own thread vfork
 * while the caller waits. The vforked child, in becomeChild, joins its own process group, moves
 * its streams onto 0, 1 and 2, closes everything else, restores default signal handling and tries
 * each path with execve, leaving the errno it stopped on in the shared ChildPlan. The caller then
 * closes the child's pipe ends and returns the host's ends, or reaps a child that failed and
 * reports why. ChildStarter also reaps detached children passed to reapWhenEnded.
 */
#include "process/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "text/system_text.h"

// The process environment is read directly, so environmentFor can start from the host's variables.
extern char** environ;

namespace tavrin::process {
namespace {

// Holds a pipe's two ends, each -1 when not open. Both ends carry O_CLOEXEC, so in the child only
// the copies that dup2 places on 0, 1 and 2 survive exec.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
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

// Gives the child's variables as NAME=value, sorted by name through the map: the host's variables
// unless envMode is Clear, then spec.env on top. For example, host HOME=/h with spec.env HOME=/x
// gives HOME=/x. A host entry without '=' is skipped.
std::vector<std::string> environmentFor(const LaunchSpec& spec) {
  std::map<std::string, std::string> vars;
  if (spec.envMode != LaunchSpec::Env::Clear) {
    for (char** e = environ; e && *e; ++e) {
      std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  for (const auto& [k, v] : spec.env) vars[k] = v;
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

// Where execvp would look for `program`, in its order: the name itself when it
// holds a "/", else each folder of the host's PATH.
std::vector<std::string> candidatesFor(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  // With PATH unset, the search uses a fixed list. For example, PATH "/usr/bin::/bin" with "ls"
  // gives /usr/bin/ls, ./ls and /bin/ls, because an empty folder means the current one.
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

// Everything the child needs, made before it exists: between vfork and exec it
// shares the host's memory, so it allocates nothing and only reads this.
struct ChildPlan {
  // These point into strings that launchChild keeps alive. run blocks until the vfork returns, so
  // the pointers stay valid while the child reads them.
  std::vector<const char*> paths;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdinFd = -1;   // each is dup'ed onto 0, 1 and 2
  int stdoutFd = -1;
  int stderrFd = -1;
  const char* cwd = nullptr;
  bool endsWithHost = true;
  pid_t host = -1;
  volatile int error = 0;  // the errno that stopped the child before exec
};

[[noreturn]] void childFails(ChildPlan& plan, int err) {
  // Zero would read as success in launchChild, so it becomes EINVAL. Exit code 127 marks a child
  // that never ran the program.
  plan.error = err == 0 ? EINVAL : err;
  ::_exit(127);
}

// Runs in the vforked child.
[[noreturn]] void becomeChild(ChildPlan& plan) {
  if (::setpgid(0, 0) != 0) childFails(plan, errno);  // its own group, so kill reaches what it starts
  if (plan.endsWithHost) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFails(plan, errno);
    // The host may have died before the signal was asked for.
    if (::getppid() != plan.host) ::_exit(127);
  }
  // Out of the way of 0, 1 and 2 first, so no source is overwritten by another's target.
  const int sources[3] = {plan.stdinFd, plan.stdoutFd, plan.stderrFd};
  // For example, with stdoutFd at 0, dup2 of stdin onto 0 would replace it before it was copied to
  // 1. The copies at 3 and up are the ones duplicated instead.
  int moved[3];
  for (int k = 0; k < 3; ++k) {
    moved[k] = ::fcntl(sources[k], F_DUPFD_CLOEXEC, 3);
    if (moved[k] < 0) childFails(plan, errno);
  }
  for (int k = 0; k < 3; ++k) {
    if (::dup2(moved[k], k) < 0) childFails(plan, errno);
  }
  // Whatever else the host has open stays out of the child.
  ::close_range(3, ~0U, 0);
  if (plan.cwd && ::chdir(plan.cwd) != 0) childFails(plan, errno);
  // The host ignores SIGPIPE and may catch others; the program starts with defaults.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if (sig == SIGPIPE || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(sig, &dfl, nullptr);
    }
  }
  // The mask is emptied only after handlers are back to defaults, so no host handler runs in the
  // child and the program does not inherit the starter thread's fully blocked mask.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // As execvp: a folder without the program or that may not be searched is passed over.
  int err = ENOENT;
  bool denied = false;
  // For example, with /a denied (EACCES) and /b missing (ENOENT), the child reports EACCES, as
  // execvp does. Any error other than these three stops the search at once.
  for (const char* path : plan.paths) {
    ::execve(path, plan.argv, plan.envp);
    err = errno;
    if (err == EACCES) denied = true;
    else if (err != ENOENT && err != ENOTDIR && err != ENAMETOOLONG) break;
  }
  childFails(plan, denied && (err == ENOENT || err == ENOTDIR) ? EACCES : err);
}

// What the system would read of the launch only up to a NUL byte.
std::optional<std::string> nulInLaunch(const LaunchSpec& spec) {
  if (holdsNul(spec.program)) return nulRefusal("the program name");
  for (std::size_t i = 0; i < spec.args.size(); ++i) {
    if (holdsNul(spec.args[i])) return nulRefusal("the argument at position " + std::to_string(i));
  }
  if (spec.cwd && holdsNul(*spec.cwd)) return nulRefusal("the working folder");
  // Environment names must also be non-empty and free of '='. The message keeps the name only up
  // to its first NUL.
  for (const auto& [k, v] : spec.env) {
    if (holdsNul(k) || holdsNul(v) || k.empty() || k.find('=') != std::string::npos)
      return "the environment entry " + k.substr(0, k.find('\0')) + " is not a name and a value";
  }
  return std::nullopt;
}

}  // namespace

// The thread lives from construction to destruction, so every child comes from one long-lived
// thread. On Linux, PR_SET_PDEATHSIG fires when the creating thread ends, not only the process.
ChildStarter::ChildStarter() : thread_([this] { loop(); }) {}

// Setting stopping_ wakes the thread, which fails queued jobs with false, so waiting run callers
// return.
ChildStarter::~ChildStarter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ChildStarter::loop() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    // While detached children run, look for their end now and then.
    const auto ready = [this] { return stopping_ || !jobs_.empty() || newDetached_; };
    if (detached_.empty()) wake_.wait(lock, ready);
    else wake_.wait_for(lock, std::chrono::milliseconds(200), ready);
    // The flag is cleared before the sweep. reapWhenEnded sets it, so a newly added pid switches
    // the wait to the 200 ms poll.
    newDetached_ = false;
    // waitpid returns the pid once the child has ended, or -1 when it cannot be waited for. Either
    // way the pid leaves the list, while 0 keeps it.
    std::erase_if(detached_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    if (stopping_) {
      for (auto& job : jobs_) job.done.set_value(false);
      jobs_.clear();
      return;
    }
    if (jobs_.empty()) continue;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // The lock is released while the job runs, so run and reapWhenEnded can queue more work
    // meanwhile.
    lock.unlock();
    (*job.body)();
    job.done.set_value(true);
    lock.lock();
  }
}

// The job is held by address, which stays valid because the caller waits on the future. false
// means the starter is stopping and the job did not run.
bool ChildStarter::run(const std::function<void()>& job) {
  std::future<bool> ran;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(Job{&job, {}});
    ran = jobs_.back().done.get_future();
  }
  wake_.notify_one();
  return ran.get();
}

// The thread's poll reaps the pid later, so a child nobody waits for does not stay a zombie.
void ChildStarter::reapWhenEnded(pid_t pid) {
  {
    std::lock_guard lock(mutex_);
    detached_.push_back(pid);
    newDetached_ = true;
  }
  wake_.notify_one();
}

// With SIGPIPE ignored, a write to a child's closed stdin fails with EPIPE instead of ending the
// host.
void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// Unlike candidatesFor, this requires each folder's entry to be a regular file the host may
// execute, while a name holding '/' is returned unchecked. For example, PATH ":/bin" tries ./name
// first.
std::optional<std::string> findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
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

Expected<LaunchedChild> launchChild(ChildStarter& starter, const LaunchSpec& spec) {
  // The launch is refused before any descriptor is opened, so nothing needs closing.
  if (auto refused = nulInLaunch(spec)) return fail(*refused);
  Pipe in, out, err;
  if ((spec.pipeStdin && !in.open()) || (spec.captureOutput && (!out.open() || !err.open()))) {
    // errno is saved first because the closes below may change it.
    const int e = errno;
    in.closeBoth();
    out.closeBoth();
    err.closeBoth();
    return fail(osErrorText(e));
  }
  // Streams that are not piped are tied to /dev/null, so the child never uses the host's own 0, 1
  // and 2.
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) {
    const int e = errno;
    in.closeBoth();
    out.closeBoth();
    err.closeBoth();
    return fail(osErrorText(e));
  }

  // argvStore and envStore own the strings that the char* arrays point into, so they must outlive
  // the vfork below.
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
  const std::vector<std::string> paths = candidatesFor(spec.program);

  ChildPlan plan;
  for (const auto& p : paths) plan.paths.push_back(p.c_str());
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.stdinFd = spec.pipeStdin ? in.read : devNull;
  plan.stdoutFd = spec.captureOutput ? out.write : devNull;
  plan.stderrFd = spec.captureOutput ? err.write : devNull;
  plan.cwd = spec.cwd ? spec.cwd->c_str() : nullptr;
  plan.endsWithHost = spec.endsWithHost;

  pid_t pid = -1;
  // getpid is taken on the starter thread. After asking for the death signal, the child compares
  // its parent with this pid.
  const bool ran = starter.run([&plan, &pid] {
    plan.host = ::getpid();
    pid = ::vfork();
    if (pid == 0) becomeChild(plan);
    if (pid < 0) plan.error = errno;
  });
  // When the job never ran, plan.error is still zero, so ECANCELED is used instead to keep the
  // failure path.
  const int startErrno = ran ? plan.error : ECANCELED;
  ::close(devNull);
  // The child's ends are closed in the host, so each pipe reaches end-of-file once the child
  // closes or exits.
  if (in.read >= 0) ::close(in.read);
  if (out.write >= 0) ::close(out.write);
  if (err.write >= 0) ::close(err.write);
  if (pid < 0 || startErrno != 0) {
    // A child that failed has already exited with 127, and waiting here reaps it.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    if (in.write >= 0) ::close(in.write);
    if (out.read >= 0) ::close(out.read);
    if (err.read >= 0) ::close(err.read);
    if (!ran) return fail(std::string(kStarterStopped));
    return fail(osErrorText(startErrno));
  }
  // Host ends that were not opened are -1. The caller owns the others and the pid.
  return LaunchedChild{pid, in.write, out.read, err.read};
}

}  // namespace tavrin::process
