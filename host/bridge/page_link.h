// The host's handle on one page: runs scripts in it and keeps the channel
// messages it has still to fetch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

// Threads: any. evaluate() hands the script to the page's event loop.
class PageLink {
 public:
  using Evaluate = std::function<void(std::string script)>;
  explicit PageLink(Evaluate evaluate) : evaluate_(std::move(evaluate)) {}

  void evaluate(std::string script) const { evaluate_(std::move(script)); }
  ChannelStore& store() { return store_; }

 private:
  Evaluate evaluate_;
  ChannelStore store_;
};

}  // namespace tavrin
