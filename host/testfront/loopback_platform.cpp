#include "testfront/loopback_platform.h"

#include <algorithm>

namespace tavrin {

void PageEvents::publish(std::string script) {
  std::lock_guard lock(mutex_);
  if (listeners_.empty()) {
    held_.push_back(std::move(script));
    return;
  }
  for (auto& l : listeners_) {
    std::lock_guard l2(l->mutex);
    l->scripts.push_back(script);
    l->wake.notify_one();
  }
}

std::shared_ptr<PageEvents::Listener> PageEvents::listen() {
  auto l = std::make_shared<Listener>();
  std::lock_guard lock(mutex_);
  // One web view shows one page: a new page's stream replaces the old ones.
  for (auto& old : listeners_) {
    std::lock_guard l2(old->mutex);
    old->closed = true;
    old->wake.notify_one();
  }
  listeners_.clear();
  l->scripts = std::move(held_);
  held_.clear();
  listeners_.push_back(l);
  return l;
}

void PageEvents::forget(const std::shared_ptr<Listener>& listener) {
  std::lock_guard lock(mutex_);
  std::erase(listeners_, listener);
}

void LoopbackPlatform::registerScheme(const std::string& scheme, SchemeHandler handler) {
  schemes_[scheme] = std::move(handler);
}

std::string LoopbackPlatform::createWindow(const WindowRequest& request) {
  const std::string label = request.window.label;
  requests_[label] = request;
  auto window = std::make_unique<RecordingWindow>(
      label, request.window.resizable, calls_, [this](std::string s) { events_.publish(std::move(s)); },
      [this, label] {
        // Like a real close: the window goes after the call returns.
        loop_.post([this, label] {
          registry_.windows.erase(label);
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

Window* LoopbackPlatform::Registry::find(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

WebView* LoopbackPlatform::Registry::findWebView(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

}  // namespace tavrin
