/*
 * Queues what the host runs in one page and sends it in batches, one evaluation at a time. Push
 * queues an item and posts a flush, flush renders up to about kBatchBytes into one script, and
 * completed posts the next flush once the page reports back. One mutex guards the queue, its byte
 * count and the three flags; ChannelStore keeps the messages the page fetches by random id.
 */
#include "bridge/page_link.h"

#include "bridge/names.h"
#include "bridge/random.h"

namespace tavrin {

namespace {

// Bookkeeping of one waiting item beside its text.
constexpr std::size_t kItemOverhead = 64;

std::string bridgeCall(const char* method, const std::string& args) {
  return std::string("window.") + kBridgeGlobal + "." + method + "(" + args + ")";
}

// Each statement runs in its own try, so one failing item does not stop the rest. The newline
// before the brace ends any trailing line comment in the statement.
std::string guarded(const std::string& statement) { return "try{" + statement + "\n}catch(e){console.error(e)}\n"; }

}  // namespace

std::uint64_t ChannelStore::put(Answer message) {
  std::lock_guard lock(mutex_);
  std::uint64_t id;
  do {
    // Shifting out 11 bits leaves 53, so the largest id, 2^53 - 1, is an exact JavaScript number.
    // Zero and ids already in use are drawn again.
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

std::string jsStringLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  out += '\'';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";  // line terminators in older parsers
      i += 2;
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string PageLink::scriptOf(const Item& item) {
  if (item.script) return item.text;
  // Used when no post function was given. A message becomes {message:<json>,index:N}, while a
  // plain call passes its JSON as it is.
  const std::string arg = item.index < 0 ? item.text
                                         : "{message:" + item.text + ",index:" + std::to_string(item.index) + "}";
  return bridgeCall("runCallback", std::to_string(item.callback) + "," + arg);
}

// Scripts run each on its own; the calls between them go as one JSON text
// that the page parses once (compiling a statement per call costs far more).
std::string PageLink::render(const std::vector<Item>& batch) {
  if (batch.size() == 1 && batch.front().script) return batch.front().text;
  std::string out;
  std::string calls;
  auto endCalls = [&] {
    if (calls.empty()) return;
    calls += ']';
    out += guarded(bridgeCall("runBatch", jsStringLiteral(calls)));
    calls.clear();
  };
  for (const Item& item : batch) {
    if (item.script) {
      endCalls();
      out += guarded(item.text);
      continue;
    }
    // Consecutive calls form one JSON array. For example, call(5,"1") then message(7,2,"{}") give
    // [[5,1],[7,2,{}]], handed to runBatch as a quoted string.
    calls += calls.empty() ? '[' : ',';
    calls += '[' + std::to_string(item.callback) + ',';
    if (item.index >= 0) calls += std::to_string(item.index) + ',';
    calls += item.text;
    calls += ']';
  }
  endCalls();
  // The trailing void 0 makes the script's completion value undefined rather than the last
  // statement's.
  return out + "void 0";
}

void PageLink::evaluate(std::string script) { push(Item{std::move(script), 0, -1, true}); }

void PageLink::call(std::uint32_t callback, std::string argJson) { push(Item{std::move(argJson), callback, -1, false}); }

void PageLink::message(std::uint32_t callback, std::int64_t index, std::string messageJson) {
  push(Item{std::move(messageJson), callback, index, false});
}

void PageLink::push(Item item) {
  if (!post_) return evaluate_(scriptOf(item));
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    waitingBytes_ += item.text.size() + kItemOverhead;
    waiting_.push_back(std::move(item));
    // Only a push made while nothing is in flight or posted schedules a flush; later pushes just
    // wait in the queue.
    if (!inFlight_ && !posted_) post = posted_ = true;
  }
  if (post) postFlush();
}

void PageLink::postFlush() {
  post_([link = weak_from_this()] {
    if (auto self = link.lock()) self->flush();
  });
}

void PageLink::flush() {
  std::vector<Item> batch;
  {
    std::lock_guard lock(mutex_);
    posted_ = false;
    if (inFlight_ || closed_ || waiting_.empty()) return;
    std::size_t bytes = 0;
    // At least one item is always taken, even one larger than kBatchBytes. With 700,000 then
    // 400,000 bytes waiting, only the first goes, since 1,100,000 exceeds 1,048,576.
    while (!waiting_.empty() && (batch.empty() || bytes + waiting_.front().text.size() <= kBatchBytes)) {
      bytes += waiting_.front().text.size();
      waitingBytes_ -= waiting_.front().text.size() + kItemOverhead;
      batch.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    inFlight_ = true;
  }
  // No lock while the page runs it: `done` may come at once, on this thread.
  run_(render(batch), [link = weak_from_this()] {
    if (auto self = link.lock()) self->completed();
  });
}

void PageLink::completed() {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    inFlight_ = false;
    if (!waiting_.empty() && !posted_ && !closed_) post = posted_ = true;
  }
  if (post) postFlush();
}

PageRoom PageLink::room() const {
  std::lock_guard lock(mutex_);
  if (closed_) return PageRoom::Closed;
  // Waiting bytes include 64 per item. For example, 30,000 items of 10 bytes count 2,220,000,
  // which is above 2,097,152, so the room reports Full.
  return waitingBytes_ < kRoomBytes ? PageRoom::Free : PageRoom::Full;
}

void PageLink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  // An evaluation already in flight still completes; items pushed later are dropped by push.
  waiting_.clear();
  waitingBytes_ = 0;
}

std::size_t PageLink::waitingBytes() const {
  std::lock_guard lock(mutex_);
  return waitingBytes_;
}

}  // namespace tavrin
