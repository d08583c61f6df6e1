/*
 * PageEvents keeps a queue of scripts with its byte total under one mutex, and wakes waiting
 * streams through a condition variable whenever scripts arrive, a new stream starts or it closes.
 * A counter numbers the streams: listen() and close() bump it, so a waiting next() for an older
 * number returns superseded. LoopbackPlatform records scheme handlers and window requests and
 * builds recording windows that publish their scripts to PageEvents and close themselves through
 * the loop.
 */
#include "testfront/loopback_platform.h"

#include <string>

namespace tavrin {

void PageEvents::publish(std::string script, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    // An empty queue takes a script of any size; otherwise the total may not pass 16 MiB, so with
    // 10 MiB kept a 7 MiB script is refused.
    if (keptBytes_ == 0 || keptBytes_ + script.size() <= kKeptBytes) {
      keptBytes_ += script.size();
      kept_.push_back(Script{std::move(script), std::move(done)});
      wake_.notify_all();
      return;
    }
    log_.write("the page has not taken the " + std::to_string(keptBytes_) +
               " bytes of scripts it was given; a script of " + std::to_string(script.size()) +
               " bytes is refused (at most " + std::to_string(kKeptBytes) + " bytes are kept)");
  }
  // A refused script's done still runs, outside the lock, so the host can hand on the next one.
  if (done) done();
}

std::uint64_t PageEvents::listen() {
  std::lock_guard lock(mutex_);
  ++stream_;
  wake_.notify_all();
  // After close() this returns 0, which can never equal the bumped counter, so that stream is
  // superseded at once.
  return closed_ ? 0 : stream_;
}

void PageEvents::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  ++stream_;
  wake_.notify_all();
}

std::optional<PageEvents::Script> PageEvents::next(std::uint64_t stream, std::chrono::milliseconds wait,
                                                   bool& superseded) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [&] { return stream != stream_ || !kept_.empty(); });
  superseded = stream != stream_;
  if (superseded || kept_.empty()) return std::nullopt;
  Script s = std::move(kept_.front());
  kept_.pop_front();
  // The taken script no longer counts toward the bound, though it has not yet reached the page.
  keptBytes_ -= s.text.size();
  return s;
}

void PageEvents::giveBack(Script script) {
  std::lock_guard lock(mutex_);
  keptBytes_ += script.text.size();
  // Put first so order is kept; the total may pass the bound here.
  kept_.push_front(std::move(script));
  wake_.notify_all();
}

std::size_t PageEvents::keptBytes() const {
  std::lock_guard lock(mutex_);
  return keptBytes_;
}

void LoopbackPlatform::registerScheme(const std::string& scheme, SchemeHandler handler) {
  schemes_[scheme] = std::move(handler);
}

Expected<void> LoopbackPlatform::createWindow(const WindowRequest& request) {
  const std::string label = request.window.label;
  // A request with a label already seen replaces the earlier one.
  requests_[label] = request;
  auto window = std::make_unique<RecordingWindow>(
      label, request.window.resizable, calls_,
      [this](std::string s, std::function<void()> done) { events_.publish(std::move(s), std::move(done)); },
      [this, label] {
        // Like a real close: the window goes after the call returns.
        loop_.post([this, label] {
          registry_.windows.erase(label);
          // Closing the last window quits the loop with code 0.
          if (registry_.windows.empty()) loop_.quit(0);
        });
      });
  window->url = request.webview.url;
  registry_.windows[label] = std::move(window);
  return {};
}

void LoopbackPlatform::onTerminate(std::function<void()> handler) { terminate_ = std::move(handler); }

void LoopbackPlatform::terminate() {
  if (terminate_) terminate_();
}

const SchemeHandler* LoopbackPlatform::scheme(const std::string& name) const {
  auto it = schemes_.find(name);
  return it == schemes_.end() ? nullptr : &it->second;
}

const WindowRequest* LoopbackPlatform::windowRequest(const std::string& label) const {
  auto it = requests_.find(label);
  return it == requests_.end() ? nullptr : &it->second;
}

RecordingWindow* LoopbackPlatform::window(const std::string& label) {
  auto it = registry_.windows.find(label);
  return it == registry_.windows.end() ? nullptr : it->second.get();
}

}  // namespace tavrin
