/*
 * Starts a program and runs its lifetime on threads. A waiter thread starts one reader per output
 * pipe, waits for the exit without reaping, gives the readers a grace period, then reaps and
 * reports to the observer. A stop pipe lets the waiter tell readers still blocked in poll to drain
 * briefly and quit. Standard input is non-blocking: writeStdin writes what fits and leaves the
 * rest to a writer thread started on demand, all under stdinMutex_.
 */
#include "shell/running_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <condition_variable>
#include <thread>

#include "text/system_text.h"

namespace tavrin::services::shell {
namespace {

constexpr std::size_t kReadSize = 8192;

}  // namespace

RunningChild::RunningChild(process::LaunchedChild child, process::ThreadGroup& threads,
                           std::shared_ptr<ChildObserver> observer, std::chrono::milliseconds grace)
    : child_(child), threads_(threads), observer_(std::move(observer)), grace_(grace) {}

Expected<std::shared_ptr<RunningChild>> RunningChild::start(process::ChildStarter& starter,
                                                            process::ThreadGroup& threads,
                                                            const process::LaunchSpec& spec,
                                                            std::shared_ptr<ChildObserver> observer,
                                                            std::chrono::milliseconds drainGrace) {
  // Refused before any pipe or process exists, so a closing group leaves nothing to clean up.
  if (threads.closing()) return fail(std::string(process::kStarterStopped));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return fail(osErrorText(errno));
  auto launched = process::launchChild(starter, spec);
  if (!launched) {
    ::close(stop[0]);
    ::close(stop[1]);
    return fail(launched.error());
  }
  // Writes to the program's input never wait: what does not fit waits in the backlog.
  if (launched->stdinFd >= 0) ::fcntl(launched->stdinFd, F_SETFL, ::fcntl(launched->stdinFd, F_GETFL) | O_NONBLOCK);
  // The constructor is private, so the object is made here with new, since make_shared could not
  // reach it.
  std::shared_ptr<RunningChild> self(new RunningChild(launched.value(), threads, std::move(observer), drainGrace));
  self->stopRead_ = stop[0];
  self->stopWrite_ = stop[1];
  // The waiter owns the readers and keeps the object alive until the end is reported.
  if (!threads.start([self] { self->waitLoop(); })) {
    // The group closed meanwhile: nothing will wait for the program, so end it here.
    ::kill(-self->child_.pid, SIGKILL);
    ::close(self->child_.stdoutFd);
    ::close(self->child_.stderrFd);
    ::waitpid(self->child_.pid, nullptr, 0);
    return fail(std::string(process::kStarterStopped));
  }
  return self;
}

RunningChild::~RunningChild() {
  closeStdin();
  if (stopRead_ >= 0) ::close(stopRead_);
  if (stopWrite_ >= 0) ::close(stopWrite_);
}

void RunningChild::readLoop(Stream stream, int fd) {
  char buffer[kReadSize];
  bool stopping = false;
  int drainReads = 0;  // after the stop, a bounded number of reads of what is there
  for (;;) {
    if (!stopping) {
      // Each reader polls the stop pipe as well; its byte is never read, so one write wakes both
      // readers.
      pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        observer_->onReadError(stream, osErrorText(errno));
        break;
      }
      if (fds[1].revents & POLLIN) {
        stopping = true;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      }
    } else if (++drainReads > 64) {
      break;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      observer_->onOutput(stream, std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // Once the stop has made the pipe non-blocking, an empty pipe means nothing is left to drain;
    // before the stop, EAGAIN is only retried.
    if (errno == EAGAIN && stopping) break;
    if (errno == EAGAIN) continue;
    observer_->onReadError(stream, osErrorText(errno));
    break;
  }
  ::close(fd);
  observer_->onStreamEnd(stream);
}

void RunningChild::waitLoop() {
  std::mutex doneMutex;
  std::condition_variable doneCv;
  int readersDone = 0;
  auto reader = [&](Stream stream, int fd) {
    readLoop(stream, fd);
    std::lock_guard lock(doneMutex);
    ++readersDone;
    doneCv.notify_all();
  };
  std::thread out(reader, Stream::Stdout, child_.stdoutFd);
  std::thread err(reader, Stream::Stderr, child_.stderrFd);

  // Wait for the exit without reaping: the id stays ours until the readers are done.
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT leaves the process a zombie, so its pid and group stay reserved while kill() may
    // still signal them.
    rc = ::waitid(P_PID, static_cast<id_t>(child_.pid), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  const int waitErrno = rc == 0 ? 0 : errno;
  // Closing input here wakes a stdinLoop waiting on stdinWake_, which then sees the closed pipe
  // and ends.
  closeStdin();
  {
    std::unique_lock lock(doneMutex);
    // For example, with the default grace of 200 ms, a grandchild keeping stdout open delays the
    // report by about 200 ms plus the bounded drain.
    if (!doneCv.wait_for(lock, grace_, [&] { return readersDone == 2; })) {
      // Something else (a grandchild) holds the pipes: stop waiting for their end.
      const char byte = 1;
      (void)!::write(stopWrite_, &byte, 1);
    }
  }
  out.join();
  err.join();
  int status = 0;
  {
    std::lock_guard lock(mutex_);
    // Reaping and setting reaped_ under mutex_ means kill() either signals the still-reserved
    // group or skips it.
    if (waitErrno == 0) ::waitpid(child_.pid, &status, 0);
    reaped_ = true;
  }
  if (waitErrno != 0) {
    observer_->onWaitError(osErrorText(waitErrno));
    return;
  }
  ChildExit exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  observer_->onExit(exit);
}

void RunningChild::kill() {
  {
    std::lock_guard lock(mutex_);
    // A negative pid sends the signal to the process group whose id is the program's pid.
    if (!reaped_) ::kill(-child_.pid, SIGKILL);
  }
  observer_->onKilled();
}

Expected<void> RunningChild::writeStdin(std::string_view bytes) {
  std::unique_lock lock(stdinMutex_);
  if (child_.stdinFd < 0) return fail("the program's standard input is closed");
  if (!stdinError_.empty()) return fail(stdinError_);
  // For example, with 1,048,500 bytes waiting, a 100-byte write fails because the total exceeds
  // kStdinBacklog (1,048,576).
  if (stdinBacklog_.size() + bytes.size() > kStdinBacklog)
    return fail("the program is not reading its standard input: " + std::to_string(stdinBacklog_.size()) +
                " bytes still wait for it");
  stdinBacklog_.append(bytes);
  if (!flushStdinLocked()) return fail(stdinError_);
  if (!stdinBacklog_.empty()) {
    if (!stdinWriter_) {
      // The writer thread holds a shared_ptr, which keeps the child alive while the backlog
      // drains.
      if (!threads_.start([self = shared_from_this()] { self->stdinLoop(); })) {
        stdinBacklog_.clear();
        return fail(std::string(process::kStarterStopped));
      }
      stdinWriter_ = true;
    }
    stdinWake_.notify_one();
  }
  return {};
}

bool RunningChild::flushStdinLocked() {
  while (!stdinBacklog_.empty()) {
    // The pipe was made non-blocking in start(), so this never waits; a partial write leaves the
    // rest at the front of the backlog.
    const ssize_t n = ::write(child_.stdinFd, stdinBacklog_.data(), stdinBacklog_.size());
    if (n > 0) {
      stdinBacklog_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // A write of zero bytes counts as EIO. The error is kept, so every later writeStdin fails with
    // the same text.
    stdinError_ = osErrorText(n < 0 ? errno : EIO);
    stdinBacklog_.clear();
    return false;
  }
  return true;
}

// Hands the backlog on while the program reads; ends with the pipe.
void RunningChild::stdinLoop() {
  std::unique_lock lock(stdinMutex_);
  while (child_.stdinFd >= 0 && stdinError_.empty()) {
    if (stdinBacklog_.empty()) {
      stdinWake_.wait(lock);
      continue;
    }
    pollfd pfd{child_.stdinFd, POLLOUT, 0};
    lock.unlock();
    ::poll(&pfd, 1, 100);  // short, so a close is seen soon
    lock.lock();
    if (child_.stdinFd >= 0) flushStdinLocked();
  }
  stdinWriter_ = false;
}

void RunningChild::closeStdin() {
  std::lock_guard lock(stdinMutex_);
  if (child_.stdinFd >= 0) ::close(child_.stdinFd);
  child_.stdinFd = -1;
  stdinBacklog_.clear();
  stdinWake_.notify_all();
}

}  // namespace tavrin::services::shell
