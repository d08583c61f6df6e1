// A started program and its threads: one reader per output stream (8,192-byte reads)
// and a waiter. After the program exits the readers get `drainGrace` to reach the end
// of their pipes; a grandchild that still holds them cannot keep the run open longer.
// The process is reaped only after the readers are done, so its id cannot be reused
// while kill() may still signal its group.
// Threading: the observer is called from the reader threads (one stream each, in
// order) and then once from the waiter; kill() and writeStdin() from any thread.
// The waiter and the standard-input writer are threads of the `threads` group given
// to start() (the waiter joins the readers itself), so the group's owner joins them
// all; each holds the child, so the child lives until its last thread has ended.
// Standard input: writeStdin() never waits for the program. What the pipe cannot
// take at once waits in a backlog of at most kStdinBacklog bytes that a writer
// thread of this child hands on as the program reads; past that bound, or after
// the pipe failed, writeStdin() fails with a clear text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "text/expected.h"
#include "process/child_process.h"
#include "process/thread_group.h"

namespace tavrin::services::shell {

enum class Stream { Stdout, Stderr };

inline constexpr std::size_t kStdinBacklog = 1 << 20;

struct ChildExit {
  std::optional<int> code;
  std::optional<int> signal;
};

class ChildObserver {
 public:
  virtual ~ChildObserver() = default;
  virtual void onOutput(Stream stream, std::string_view bytes) = 0;
  // Called after the last onOutput of that stream.
  virtual void onStreamEnd(Stream stream) = 0;
  virtual void onReadError(Stream stream, const std::string& text) = 0;
  // Last call: after both streams ended.
  virtual void onExit(const ChildExit& exit) = 0;
  virtual void onWaitError(const std::string& text) = 0;
  // kill() was called (from its thread): the program ends, and the readers
  // must not wait for anything but its pipes.
  virtual void onKilled() {}
};

class RunningChild : public std::enable_shared_from_this<RunningChild> {
 public:
  static Expected<std::shared_ptr<RunningChild>> start(process::ChildStarter& starter, process::ThreadGroup& threads,
                                                       const process::LaunchSpec& spec,
                                                       std::shared_ptr<ChildObserver> observer,
                                                       std::chrono::milliseconds drainGrace);
  ~RunningChild();

  pid_t pid() const { return child_.pid; }
  // Ends the whole process group at once; nothing once the process is reaped.
  void kill();
  Expected<void> writeStdin(std::string_view bytes);
  void closeStdin();

 private:
  RunningChild(process::LaunchedChild child, process::ThreadGroup& threads, std::shared_ptr<ChildObserver> observer,
               std::chrono::milliseconds grace);
  void readLoop(Stream stream, int fd);
  void waitLoop();
  void stdinLoop();
  // Writes what the pipe takes now; false (and stdinError_ set) when it failed.
  bool flushStdinLocked();

  process::LaunchedChild child_;
  process::ThreadGroup& threads_;
  std::shared_ptr<ChildObserver> observer_;
  std::chrono::milliseconds grace_;
  int stopRead_ = -1;   // readable once the readers must stop waiting for the end
  int stopWrite_ = -1;
  std::mutex mutex_;
  bool reaped_ = false;
  std::mutex stdinMutex_;
  std::condition_variable stdinWake_;
  std::string stdinBacklog_;
  std::string stdinError_;  // sticky: the pipe failed
  bool stdinWriter_ = false;  // the writer thread runs
};

}  // namespace tavrin::services::shell
