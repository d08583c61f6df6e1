// The host's handle on one page: runs scripts in it and keeps the channel
// messages it has still to fetch.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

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

// Scripts waiting for the page, run together: one evaluation that runs each in
// order, each on its own (a script that throws leaves the rest running).
std::string joinScripts(const std::deque<std::string>& scripts);

// Threads: any. evaluate() hands the script to the page's event loop.
class PageLink : public std::enable_shared_from_this<PageLink> {
 public:
  using Evaluate = std::function<void(std::string script)>;
  using Post = std::function<void(std::function<void()> task)>;
  // Each script is handed to `evaluate` as it comes (tests).
  explicit PageLink(Evaluate evaluate) : evaluate_(std::move(evaluate)) {}
  // The first script waiting is posted at once; the ones that come before that
  // task runs go with it, as one evaluation, in order (at most kBatchBytes each).
  PageLink(Post post, Evaluate run) : evaluate_(std::move(run)), post_(std::move(post)) {}

  static constexpr std::size_t kBatchBytes = 1 << 20;

  void evaluate(std::string script) const;
  ChannelStore& store() { return store_; }

 private:
  void flush() const;

  Evaluate evaluate_;
  Post post_;
  ChannelStore store_;
  mutable std::mutex mutex_;
  mutable std::deque<std::string> waiting_;
  mutable bool posted_ = false;
};

}  // namespace tavrin
