// The loopback test front: the host's core over HTTP on 127.0.0.1, for
// browser tests. Test-only; never installed.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "process/thread_group.h"

#include "app/app_builder.h"
#include "app/start_up.h"
#include "app/host_run.h"
#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "testfront/front_server.h"

namespace {

// Stands in for the web view: the message handler posts to the front, and
// scripts the host runs in the page arrive on an event stream.
constexpr const char* kFrontShim = R"js((function (cfg) {
  if (location.origin !== cfg.origin || window.__TAVRIN_FRONT__ || !window.__TAVRIN_BRIDGE__) return
  Object.defineProperty(window, '__TAVRIN_FRONT__', { value: true })
  const post = function (text) {
    fetch(cfg.origin + '/__message', { method: 'POST', body: text, headers: { 'Content-Type': 'text/plain' } })
  }
  window.webkit = { messageHandlers: {} }
  window.webkit.messageHandlers[cfg.handler] = { postMessage: post }
  // Commands wait until the event stream is open, so every script the host
  // runs for this page reaches this page.
  const b = window.__TAVRIN_BRIDGE__
  let sender = b.sendIpc
  let open = false
  const waiting = []
  const send = function (request) {
    if (open) sender(request)
    else waiting.push(request)
  }
  Object.defineProperty(b, 'sendIpc', {
    get: function () { return sender ? send : null },
    set: function (v) { sender = v },
  })
  const events = new EventSource(cfg.origin + '/__events?frontKey=' + encodeURIComponent(cfg.key))
  events.onopen = function () {
    open = true
    if (sender) waiting.splice(0).forEach(sender)
  }
  events.onmessage = function (e) {
    ;(0, eval)(JSON.parse(e.data))
  }
}))js";

// "front_stream" {onEvent, sizes}: sends {"n": k, "pad": …} for each size (the
// message's length in JSON bytes at least) on the channel from a thread of
// its own, then drops the channel. Large ones go the fetch way, so the page
// sees them late and must put the stream back in order.
bool frontCommands(tavrin::process::ThreadGroup& threads, const tavrin::CommandRequest& request,
                   const tavrin::Caller& caller, const tavrin::Responder& respond) {
  using namespace tavrin;
  if (request.cmd != "front_stream") return false;
  Invocation call{request.cmd, request.cmd, request.payload, {}, {}, {}, {}, {}, nullptr, respond};
  auto sizes = arg<std::vector<std::size_t>>(call, "sizes");
  if (!sizes) {
    respond.reject(sizes.error());
    return true;
  }
  auto channel = ChannelSender::fromArgument(std::get<Json>(request.payload).value("onEvent", Json()), caller.page);
  if (!channel) {
    respond.reject(channel.error());
    return true;
  }
  const bool started = threads.start([channel = *channel, sizes = *sizes] {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      Json m{{"n", k}, {"pad", ""}};
      const std::size_t base = toJsonText(m).size();
      m["pad"] = std::string(sizes[k] > base ? sizes[k] - base : 0, 'p');
      channel.send(m);
    }
  });
  if (started) respond.resolve(nullptr);
  else respond.reject("the front is ending");
  return true;
}

}  // namespace

int main() {
  using namespace tavrin;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  StderrLogger log;
  StderrLogger frontLog("tavrin-testfront");
  AppBuilder builder;
  auto context = prepareApplication(builder);
  if (!context) return fatalStop(log, context.error());

  LoopbackPlatform platform(frontLog);
  FrontServer server(platform, builder.invokeKey(), frontLog);
  const auto port = server.bind();
  if (!port) return fatalStop(log, port.error());
  const std::string origin = "http://127.0.0.1:" + std::to_string(*port);

  RunConfig config;
  config.appOrigin = origin;
  config.ipcEndpoint = origin + "/__ipc";
  const std::string shim = std::string(kFrontShim) + "(" +
                           toJsonText({{"origin", origin}, {"handler", kMessageHandlerName}, {"key", builder.invokeKey()}}) +
                           ");\n";
  config.extraInitScripts = {shim};
  process::ThreadGroup streams;
  config.extraAppCommands = [&streams](const CommandRequest& request, const Caller& caller, const Responder& respond) {
    return frontCommands(streams, request, caller, respond);
  };

  const PageScriptConfig scriptConfig{origin, config.ipcEndpoint, builder.invokeKey(), "main", "main"};
  config.onWindowCreated = [&](const WindowRequest& request) {
    const auto& all = request.webview.initScripts;
    FrontScripts scripts{bridgeCoreScript(scriptConfig), bridgeSenderScript(scriptConfig),
                         {all.begin() + 1, all.end() - 1}, shim};
    server.setScripts(std::move(scripts));
    std::printf("%s\n", toJsonText({{"url", origin}, {"key", builder.invokeKey()}}).c_str());
    std::fflush(stdout);
  };

  // SIGTERM and SIGINT end the loop as closing the window does; the host's end
  // wakes the thread with a signal of its own once nothing more may come.
  std::atomic<bool> ending{false};
  std::thread signals([&platform, &ending, stopSignals] {
    int sig = 0;
    while (sigwait(&stopSignals, &sig) == 0 && !ending)
      platform.loop().post([&platform] { platform.terminate(); });
  });

  server.serve();
  const int code = runHost(platform, builder, *context, config, log);
  // The front's own threads last: a request that waits for the loop is let go as
  // the loop's late tasks are dropped.
  waitDropping(platform.loop(), [&](std::chrono::milliseconds wait) { return streams.joinAll(wait) && server.stop(wait); });
  ending = true;
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  std::fflush(stdout);
  return code;
}
