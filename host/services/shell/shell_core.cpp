#include "shell/shell_core.h"

#include <thread>

#include "shell/bounded_queue.h"
#include "shell/line_splitter.h"

namespace tavrin::services::shell {
namespace {

Json childEvent(const char* event, Json payload) {
  Json message = Json::object();
  message["event"] = event;
  message["payload"] = std::move(payload);
  return message;
}

Json exitPayload(const ChildExit& exit) {
  Json payload = Json::object();
  payload["code"] = exit.code ? Json(*exit.code) : Json(nullptr);
  payload["signal"] = exit.signal ? Json(*exit.signal) : Json(nullptr);
  return payload;
}

// Feeds a spawned program's output, line by line, through a bounded queue to one
// forwarding thread that converts each line and hands it to the page. While the
// page is behind the queue fills and the readers wait in push(): the pipes stay
// unread and the program waits. Once it is killed nothing waits any more.
class SpawnRelay : public ChildObserver, public std::enable_shared_from_this<SpawnRelay> {
 public:
  struct Item {
    enum class Kind { Stdout, Stderr, Error, Terminated, End } kind;  // End: no exit to report
    std::string bytes;  // a line, or the error text
    ChildExit exit;
  };

  SpawnRelay(ProcessOptions options, EventSink sink, std::function<void()> onTerminated,
             const ShellCoreOptions& core, std::shared_ptr<const std::atomic<bool>> stopping)
      : options_(std::move(options)),
        sink_(std::move(sink)),
        onTerminated_(std::move(onTerminated)),
        retryDelay_(core.retryDelay),
        stopping_(std::move(stopping)),
        queue_(core.queueBytes) {}

  [[nodiscard]] bool startForwarding(process::ThreadGroup& threads) {
    return threads.start([self = shared_from_this()] { self->forward(); });
  }

  void onOutput(Stream stream, std::string_view bytes) override {
    const auto kind = stream == Stream::Stdout ? Item::Kind::Stdout : Item::Kind::Stderr;
    if (options_.raw) {
      push(Item{kind, std::string(bytes), {}});
      return;
    }
    for (auto& line : splitter(stream).feed(bytes)) push(Item{kind, std::move(line), {}});
  }
  void onStreamEnd(Stream stream) override {
    if (options_.raw) return;
    const auto kind = stream == Stream::Stdout ? Item::Kind::Stdout : Item::Kind::Stderr;
    if (auto last = splitter(stream).finish()) push(Item{kind, std::move(*last), {}});
  }
  void onReadError(Stream, const std::string& text) override { push(Item{Item::Kind::Error, text, {}}); }
  void onExit(const ChildExit& exit) override { push(Item{Item::Kind::Terminated, {}, exit}); }
  void onWaitError(const std::string& text) override {
    // No exit status to report; this still ends the stream of events.
    push(Item{Item::Kind::Error, text, {}});
    push(Item{Item::Kind::End, {}, {}});
  }
  // What is left is the pipes' last bytes: the readers must reach their end.
  void onKilled() override { queue_.release(); }
  // The program did not start: the forwarder ends without a message.
  void abandon() { push(Item{Item::Kind::End, {}, {}}); }

 private:
  LineSplitter& splitter(Stream stream) { return stream == Stream::Stdout ? stdout_ : stderr_; }
  void push(Item item) {
    const std::size_t weight = sizeof(Item) + item.bytes.capacity();
    queue_.push(std::move(item), weight);
  }

  Json convert(const Item& item) {
    switch (item.kind) {
      case Item::Kind::Stdout:
      case Item::Kind::Stderr: {
        auto value = outputValue(options_, item.bytes);
        // A line that is not UTF-8 becomes an error message; the program runs on.
        if (!value) return childEvent("Error", value.error());
        return childEvent(item.kind == Item::Kind::Stdout ? "Stdout" : "Stderr", std::move(value.value()));
      }
      case Item::Kind::Error:
        return childEvent("Error", item.bytes);
      case Item::Kind::Terminated:
        return childEvent("Terminated", exitPayload(item.exit));
      case Item::Kind::End:
        break;
    }
    return nullptr;
  }

  void deliver(const Json& message) {
    while (!gone_) {
      switch (sink_(message)) {
        case SendOutcome::Sent: return;
        case SendOutcome::Gone: gone_ = true; return;  // the page is gone: stop trying
        case SendOutcome::Retry:
          // The host is ending: a page that takes nothing must not hold the end.
          if (*stopping_) {
            gone_ = true;
            return;
          }
          std::this_thread::sleep_for(retryDelay_);
          break;
      }
    }
  }

  void forward() {
    for (;;) {
      for (Item& item : queue_.popRun()) {
        const bool last = item.kind == Item::Kind::Terminated || item.kind == Item::Kind::End;
        if (last) onTerminated_();
        if (item.kind != Item::Kind::End) deliver(convert(item));
        if (last) return;
      }
    }
  }

  ProcessOptions options_;
  EventSink sink_;
  std::function<void()> onTerminated_;
  std::chrono::milliseconds retryDelay_;
  std::shared_ptr<const std::atomic<bool>> stopping_;
  BoundedQueue<Item> queue_;
  LineSplitter stdout_;
  LineSplitter stderr_;
  bool gone_ = false;  // forwarding thread only
};

// Collects an executed program's whole output.
class CollectRelay : public ChildObserver {
 public:
  CollectRelay(ProcessOptions options, std::function<void(Expected<Json>)> done, std::function<void()> onEnd)
      : options_(std::move(options)), done_(std::move(done)), onEnd_(std::move(onEnd)) {}

  void onOutput(Stream stream, std::string_view bytes) override {
    (stream == Stream::Stdout ? stdout_ : stderr_).append(bytes);
  }
  void onStreamEnd(Stream) override {}
  void onReadError(Stream, const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (readError_.empty()) readError_ = text;
  }
  void onExit(const ChildExit& exit) override {
    onEnd_();
    if (!readError_.empty()) return done_(fail(readError_));
    auto out = outputValue(options_, stdout_);
    if (!out) return done_(fail(out.error()));
    auto err = outputValue(options_, stderr_);
    if (!err) return done_(fail(err.error()));
    Json answer = exitPayload(exit);
    answer["stdout"] = std::move(out.value());
    answer["stderr"] = std::move(err.value());
    done_(std::move(answer));
  }
  void onWaitError(const std::string& text) override {
    onEnd_();
    done_(fail(text));
  }

 private:
  ProcessOptions options_;
  std::function<void(Expected<Json>)> done_;
  std::function<void()> onEnd_;
  std::mutex mutex_;
  std::string readError_;
  std::string stdout_;  // each written by its own reader thread only
  std::string stderr_;
};

}  // namespace

Expected<process::LaunchSpec> planLaunch(const std::vector<ShellScopeEntry>& scope, const std::string& program,
                                         const Json& args, const ProcessOptions& options, const ProgramLocator& locate) {
  if (options.sidecar) return fail("program " + program + " is not configured as a program shipped with the host");
  auto entry = findProgram(scope, program);
  if (!entry) return fail(entry.error());
  if (entry->sidecar) return fail("program " + program + " is not configured as a program shipped with the host");
  auto argv = programArguments(entry.value(), args);
  if (!argv) return fail(argv.error());
  process::LaunchSpec spec;
  spec.program = locate(entry->cmd);
  spec.args = std::move(argv.value());
  spec.cwd = options.cwd;
  spec.envMode = options.envMode == ProcessOptions::Env::Inherit ? process::LaunchSpec::Env::Inherit
                 : options.envMode == ProcessOptions::Env::Clear ? process::LaunchSpec::Env::Clear
                                                                 : process::LaunchSpec::Env::Add;
  spec.env = options.env;
  return spec;
}

Expected<void> ShellCore::execute(const process::LaunchSpec& spec, const ProcessOptions& options,
                                  std::function<void(Expected<Json>)> done) {
  process::LaunchSpec noInput = spec;
  noInput.pipeStdin = false;
  auto table = table_;
  std::lock_guard lock(table->mutex);
  if (*stopping_) return fail(std::string(process::kStarterStopped));
  auto pidBox = std::make_shared<pid_t>(-1);
  auto relay = std::make_shared<CollectRelay>(options, std::move(done), [table, pidBox] {
    std::lock_guard inner(table->mutex);
    table->executing.erase(*pidBox);
  });
  auto child = RunningChild::start(starter_, threads_, noInput, relay, options_.drainGrace);
  if (!child) return fail(child.error());
  *pidBox = child.value()->pid();
  table->executing[*pidBox] = child.value();
  return {};
}

Expected<pid_t> ShellCore::spawn(process::LaunchSpec spec, const ProcessOptions& options, EventSink sink) {
  spec.pipeStdin = true;
  // Held while starting, so a program that ends at once is in the table before it leaves it.
  auto table = table_;
  std::lock_guard lock(table->mutex);
  if (*stopping_) return fail(std::string(process::kStarterStopped));
  auto pidBox = std::make_shared<pid_t>(-1);
  auto forget = [table, pidBox] {
    std::lock_guard inner(table->mutex);
    table->spawned.erase(*pidBox);
  };
  auto relay = std::make_shared<SpawnRelay>(options, std::move(sink), forget, options_, stopping_);
  // The forwarder first: once the child runs, its output must have somewhere to go.
  if (!relay->startForwarding(threads_)) return fail(std::string(process::kStarterStopped));
  auto child = RunningChild::start(starter_, threads_, spec, relay, options_.drainGrace);
  if (!child) {
    relay->abandon();  // the answer says why
    return fail(child.error());
  }
  *pidBox = child.value()->pid();
  table->spawned[*pidBox] = child.value();
  return *pidBox;
}

bool ShellCore::isRunning(pid_t pid) {
  std::lock_guard lock(table_->mutex);
  return table_->spawned.count(pid) != 0;
}

void ShellCore::kill(pid_t pid) {
  std::shared_ptr<RunningChild> child;
  {
    std::lock_guard lock(table_->mutex);
    auto it = table_->spawned.find(pid);
    if (it == table_->spawned.end()) return;
    child = it->second;
    table_->spawned.erase(it);
  }
  child->kill();
}

Expected<void> ShellCore::writeStdin(pid_t pid, std::string_view bytes) {
  std::shared_ptr<RunningChild> child;
  {
    std::lock_guard lock(table_->mutex);
    auto it = table_->spawned.find(pid);
    if (it == table_->spawned.end()) return {};
    child = it->second;
  }
  return child->writeStdin(bytes);
}

void ShellCore::killAll() {
  std::vector<std::shared_ptr<RunningChild>> ending;
  {
    std::lock_guard lock(table_->mutex);
    for (auto& [pid, child] : table_->spawned) ending.push_back(child);
    for (auto& [pid, weak] : table_->executing) {
      if (auto child = weak.lock()) ending.push_back(child);
    }
    table_->spawned.clear();
  }
  for (auto& child : ending) child->kill();
}

void ShellCore::stop() {
  {
    // Under the table's lock: a start either finished (and is in the table) or fails.
    std::lock_guard lock(table_->mutex);
    *stopping_ = true;
  }
  killAll();
  threads_.joinAll();
}

}  // namespace tavrin::services::shell
