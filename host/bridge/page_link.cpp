#include "bridge/page_link.h"

#include "bridge/random.h"

namespace tavrin {

std::uint64_t ChannelStore::put(Answer message) {
  std::lock_guard lock(mutex_);
  std::uint64_t id;
  do {
    id = secureRandom64() >> 11;  // stays exact as a JavaScript number
  } while (id == 0 || items_.count(id) != 0);
  items_.emplace(id, std::move(message));
  return id;
}

std::optional<Answer> ChannelStore::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  Answer a = std::move(it->second);
  items_.erase(it);
  return a;
}

void ChannelStore::clear() {
  std::lock_guard lock(mutex_);
  items_.clear();
}

std::size_t ChannelStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace tavrin
