/*
 * Runs the full host on a thread of its own over the loopback platform, so a test can drive it
 * from outside. The constructor prepares the application, takes the invoke key, opens a page event
 * queue and starts runHost, then waits for the host's window to open. ipc and message post their
 * work onto the platform loop and wait for the result on the caller's thread. The destructor posts
 * termination onto that same loop and joins the thread.
 */
#include "tests/host_under_test.h"

#include <stdexcept>

namespace tavrin::testing {

std::string bodyText(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

HostUnderTest::HostUnderTest() {
  auto context = prepareApplication(builder_);
  if (!context) throw std::runtime_error(context.error());
  key_ = builder_.invokeKey();
  page_ = platform_.events().listen();
  std::promise<void> opened;
  auto openedFuture = opened.get_future();
  loop_ = std::thread([this, ctx = std::move(*context), &opened]() mutable {
    RunConfig config;
    config.appOrigin = kOrigin;
    config.ipcEndpoint = std::string(kOrigin) + "/__ipc";
    config.onWindowCreated = [&opened](const WindowRequest&) { opened.set_value(); };
    exited_.set_value(runHost(platform_, builder_, ctx, config, log_));
  });
  // Waits up to 30 s for onWindowCreated; a host that never opens a window makes the constructor
  // throw.
  if (openedFuture.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    throw std::runtime_error("the host did not open its window");
}

HostUnderTest::~HostUnderTest() {
  // Termination is posted rather than called, so it runs on the loop thread after any work already
  // queued; join then waits for runHost to return.
  platform_.loop().post([this] { platform_.terminate(); });
  loop_.join();
}

std::optional<SchemeResponse> HostUnderTest::ipc(const Ipc& request, std::chrono::milliseconds wait) {
  SchemeRequest r;
  r.method = "POST";
  r.uri = std::string(kIpcEndpoint) + "/" + request.cmd;
  r.headers = {{"content-type", request.contentType},
               {kInvokeKeyHeader, request.key.value_or(key_)},
               {"origin", request.origin},
               {kCallbackHeader, "1"},
               {kErrorHeader, "2"}};
  // An entry in request.headers replaces a default header of the same name.
  for (const auto& [k, v] : request.headers) r.headers[k] = v;
  r.body.assign(request.body.begin(), request.body.end());
  // The promise is shared with the posted task, so a reply that arrives after ipc has stopped
  // waiting still has a live promise to fill.
  auto answer = std::make_shared<std::promise<SchemeResponse>>();
  auto future = answer->get_future();
  platform_.loop().post([this, r = std::move(r), answer] {
    if (const SchemeHandler* handler = platform_.scheme(kIpcScheme))
      (*handler)(r, "main", [answer](SchemeResponse response) { answer->set_value(std::move(response)); });
  });
  // With a wait of zero this returns nothing at once, unless the reply is already set.
  if (future.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return future.get();
}

std::vector<std::string> HostUnderTest::message(const std::string& text,
                                                const std::function<bool(const std::string&)>& until,
                                                std::chrono::milliseconds wait) {
  platform_.loop().post([this, text] {
    if (const WindowRequest* w = platform_.windowRequest("main"))
      if (w->webview.onMessage) w->webview.onMessage("main", std::string(kOrigin) + "/", text);
  });
  std::vector<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return seen;
    bool superseded = false;
    auto script = platform_.events().next(page_, left, superseded);
    // No script came in the time left; the next pass recomputes the time and returns once the
    // deadline has passed.
    if (!script) continue;
    if (script->done) script->done();
    seen.push_back(std::move(script->text));
    if (until(seen.back())) return seen;
  }
}

}  // namespace tavrin::testing
