// Starting a program by argument vector in a process group of its own, with its
// output on pipes that only the host holds. No shell lies in between. A child
// that ends with the host gets SIGKILL when the host process dies, however it dies,
// and when the starter that made it is stopped.
// Threading: any thread.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/expected.h"

namespace tavrin::process {

struct LaunchSpec {
  std::string program;             // a path, or a name looked up on PATH
  std::vector<std::string> args;   // without the program itself
  std::optional<std::string> cwd;
  enum class Env { Inherit, Clear, Add } envMode = Env::Inherit;
  std::map<std::string, std::string> env;
  bool pipeStdin = false;          // false: standard input reads nothing
  bool captureOutput = true;       // false: output goes to /dev/null
  bool endsWithHost = true;        // false: it may outlive the host (a program the user opened)
};

struct LaunchedChild {
  pid_t pid = -1;  // also the id of its process group
  int stdinFd = -1;
  int stdoutFd = -1;  // -1 without captureOutput
  int stderrFd = -1;
};

// The thread that makes its owner's children. Linux sends the parent-death signal
// when the thread that made a child ends, not the process, so every child is made
// by this one thread, which lives as long as its owner; it keeps every signal
// blocked, so none is handled in a child before its exec. It also reaps the
// detached children (endsWithHost false) as they end.
// Threads: launchChild() with it from any thread; the destructor from the owner's,
// once nothing launches any more. The destructor stops and joins the thread: the
// children that end with the host get SIGKILL then; detached ones run on, and what
// it has not reaped yet is left to the system.
class ChildStarter {
 public:
  ChildStarter();
  ~ChildStarter();
  ChildStarter(const ChildStarter&) = delete;
  ChildStarter& operator=(const ChildStarter&) = delete;

  // Runs `job` on the starter's thread and waits for it; false once it is stopping.
  bool run(const std::function<void()>& job);
  // Reaps `pid` once it has ended.
  void reapWhenEnded(pid_t pid);

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  struct Job {
    const std::function<void()>* body;
    std::promise<bool> done;  // false: not run, the starter stopped
  };
  std::deque<Job> jobs_;
  std::vector<pid_t> detached_;
  bool newDetached_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// What launchChild() answers once its starter is stopping.
inline constexpr const char* kStarterStopped = "the host is ending: no program starts any more";

// The system's text when the program cannot be started ("No such file or directory (os error 2)");
// a program name, argument, folder or environment entry holding a NUL byte is refused.
Expected<LaunchedChild> launchChild(ChildStarter& starter, const LaunchSpec& spec);

// The host ignores SIGPIPE so that writing to a finished child fails instead of
// ending the host; children get the default back.
void ignoreBrokenPipes();

// Where a program name leads on PATH; nothing when it is not there.
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace tavrin::process
