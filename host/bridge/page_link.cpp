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

std::string joinScripts(const std::deque<std::string>& scripts) {
  if (scripts.size() == 1) return scripts.front();
  std::string out;
  for (const auto& s : scripts) out += "try{" + s + "\n}catch(e){console.error(e)}\n";
  return out;
}

void PageLink::evaluate(std::string script) const {
  if (!post_) return evaluate_(std::move(script));
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(script));
    if (posted_) return;
    posted_ = true;
  }
  post_([link = weak_from_this()] {
    if (auto self = link.lock()) self->flush();
  });
}

void PageLink::flush() const {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    while (!waiting_.empty() && (batch.empty() || bytes + waiting_.front().size() <= kBatchBytes)) {
      bytes += waiting_.front().size();
      batch.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    if (waiting_.empty()) {
      posted_ = false;
    } else {
      post_([link = weak_from_this()] {  // the rest, after what the loop has meanwhile
        if (auto self = link.lock()) self->flush();
      });
    }
  }
  if (!batch.empty()) evaluate_(joinScripts(batch));
}

}  // namespace tavrin
