// The host's handle on one page: runs scripts and callbacks in it, one
// evaluation at a time, and keeps the channel messages it has still to fetch.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace tavrin {

// A message waiting to be fetched by the page (too large to go inline).
// Ids are random 64-bit values, so a page cannot guess another's data.
// Threads: any.
class ChannelStore {
 public:
  std::uint64_t put(Answer message);
  std::optional<Answer> take(std::uint64_t id);
  // The page navigated: what it had not fetched is no one's any more.
  void clear();
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Answer> items_;
};

// Whether a stream may hand the page more now.
enum class PageRoom { Free, Full, Closed };

// What the page is to run, in the order given: scripts, and calls of the
// page's runCallback with a JSON argument.
// Threads: any, unless said otherwise.
class PageLink : public std::enable_shared_from_this<PageLink> {
 public:
  using Done = std::function<void()>;
  // Runs `script` in the page; calls `done` once, on any thread (also within
  // the call), when the page has run it or never will (an error, a
  // navigation, no page).
  using Run = std::function<void(std::string script, Done done)>;
  using Post = std::function<void(std::function<void()> task)>;
  using Evaluate = std::function<void(std::string script)>;

  // Each item is handed to `evaluate` at once as a script of its own (tests).
  explicit PageLink(Evaluate evaluate) : evaluate_(std::move(evaluate)) {}
  // One evaluation in flight: what comes meanwhile waits and goes together in
  // the next one (about kBatchBytes at most), posted once the last is done.
  PageLink(Post post, Run run) : run_(std::move(run)), post_(std::move(post)) {}

  static constexpr std::size_t kBatchBytes = 1 << 20;
  // Streams wait while this much is waiting for the page.
  static constexpr std::size_t kRoomBytes = 2 << 20;

  void evaluate(std::string script);
  // window.<bridge>.runCallback(callback, <argJson>)
  void call(std::uint32_t callback, std::string argJson);
  // runCallback(callback, {message: <messageJson>, index}), a channel message.
  void message(std::uint32_t callback, std::int64_t index, std::string messageJson);

  // Asked by streams before they send; never waits.
  [[nodiscard]] PageRoom room() const;
  // The loop has ended: later items are dropped and streams see Closed.
  void close();
  [[nodiscard]] std::size_t waitingBytes() const;

  ChannelStore& store() { return store_; }

 private:
  struct Item {
    std::string text;       // a script, or the JSON argument or message
    std::uint32_t callback = 0;
    std::int64_t index = -1;  // a channel message's index
    bool script = false;
  };
  void push(Item item);
  void flush();
  void completed();
  void postFlush();
  static std::string scriptOf(const Item& item);
  static std::string render(const std::vector<Item>& batch);

  Evaluate evaluate_;
  Run run_;
  Post post_;
  ChannelStore store_;
  mutable std::mutex mutex_;
  std::deque<Item> waiting_;
  std::size_t waitingBytes_ = 0;
  bool posted_ = false;    // a flush task is on the loop
  bool inFlight_ = false;  // an evaluation has not reported back yet
  bool closed_ = false;
};

// The page's JavaScript text of a string (a single-quoted literal).
std::string jsStringLiteral(std::string_view text);

}  // namespace tavrin
