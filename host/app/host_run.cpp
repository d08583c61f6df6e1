/*
 * Runs one life of the host: it starts the platform, joins the core services to the builder's
 * plug-in set, and initialises the whole set. It then routes the IPC scheme and page messages into
 * one dispatcher, serves the application scheme from worker threads, and posts the creation of
 * every configured window to the loop. After the loop returns, endHost tears down in a fixed
 * order. HostRuntime is the ServiceHost that services see: it owns the worker pool and forwards
 * everything else to the platform. Pages hands out one shared PageLink per web-view label for
 * every caller of that view.
 */
#include "app/host_run.h"

#include <map>
#include <memory>

#include "app/core_services.h"
#include "assets/asset_server.h"
#include "bridge/ipc_scheme.h"
#include "bridge/message_route.h"
#include "bridge/page_scripts.h"
#include "bridge/permission_gate.h"

namespace tavrin {

namespace {

class HostRuntime final : public ServiceHost {
 public:
  HostRuntime(Platform& platform, const AppContext& context) : platform_(platform), context_(context) {}
  EventLoop& loop() override { return platform_.loop(); }
  TaskPool& workers() override { return workers_; }
  WindowRegistry& windows() override { return platform_.windows(); }
  DialogBackend& dialogs() override { return platform_.dialogs(); }
  Launcher& launcher() override { return platform_.launcher(); }
  const AppContext& context() const override { return context_; }

 private:
  Platform& platform_;
  const AppContext& context_;
  // The only thing HostRuntime owns; endHost stops it before runHost returns.
  TaskPool workers_;
};

// One PageLink per web view; its scripts run in whatever page the view shows.
// Threads: link(), pageStarted() and closeAll() on the loop thread.
class Pages {
 public:
  Pages(EventLoop& loop, WindowRegistry& windows) : loop_(loop), windows_(windows) {}
  ~Pages() { closeAll(); }
  std::shared_ptr<PageLink> link(const std::string& label) {
    // operator[] inserts an empty pointer the first time a label is seen. Each label therefore
    // gets exactly one link, made lazily, and later calls share it.
    auto& slot = links_[label];
    if (!slot)
      slot = std::make_shared<PageLink>([&loop = loop_](std::function<void()> task) { loop.post(std::move(task)); },
                                        [&windows = windows_, label](std::string script, PageLink::Done done) {
                                          // The view is looked up by label each time a script
                                          // runs, not when the link is made. The link therefore
                                          // keeps working across page loads and after its view has
                                          // gone.
                                          if (WebView* view = windows.findWebView(label))
                                            view->evaluate(std::move(script), std::move(done));
                                          else
                                            done();  // no page to run it: nothing waits for it
                                        });
    return slot;
  }
  // A new page forgets what the old one had still to fetch.
  void pageStarted(const std::string& label) { link(label)->store().clear(); }
  // The loop has ended: streams still running stop waiting for the pages.
  void closeAll() {
    for (auto& [label, link] : links_) link->close();
  }

 private:
  EventLoop& loop_;
  WindowRegistry& windows_;
  std::map<std::string, std::shared_ptr<PageLink>> links_;
};

Json pluginSettings(const PluginSettings& settings) {
  Json out = Json::object();
  // Each value is serialised and parsed back into this Json type; an empty settings map gives an
  // empty object.
  for (const auto& [name, value] : settings) out[name] = Json::parse(value.dump());
  return out;
}

std::string windowUrl(const std::string& url, const std::string& appOrigin) {
  if (url.find("://") != std::string::npos) return url;
  if (url.empty() || url == "index.html" || url == "/index.html") return appOrigin + "/";
  return appOrigin + (url[0] == '/' ? "" : "/") + url;
}

SchemeResponse toScheme(AssetResponse a) {
  SchemeResponse r;
  r.status = a.status;
  r.headers = std::move(a.headers);
  r.body = std::move(a.body);
  return r;
}

// The end, in the order host_run.h gives.
void endHost(EventLoop& loop, Pages& pages, PluginSet& plugins, TaskPool& workers) {
  pages.closeAll();
  plugins.exitAll();
  waitDropping(loop, [&](std::chrono::milliseconds slice) { return workers.stop(slice); });
}

}  // namespace

int fatalStop(Logger& log, const std::string& text) {
  log.write(text);
  return kFatalExit;
}

int runHost(Platform& platform, AppBuilder& builder, AppContext& context, const RunConfig& config, Logger& log) {
  // A platform that fails to start ends the run before any service joins, and the loop never runs.
  if (auto started = platform.start(); !started)
    return fatalStop(log, "running the application failed: " + started.error());
  EventLoop& loop = platform.loop();
  HostRuntime host(platform, context);
  const Json settings = pluginSettings(context.config.plugins);
  PluginSet& plugins = builder.plugins();
  // Core services join the same set as the builder's plug-ins. The first failing join stops the
  // run, and the remaining core services are not tried.
  for (auto& core : coreServices())
    if (auto joined = plugins.join(std::move(core), host, settings); !joined)
      return fatalStop(log, "running the application failed: " + joined.error());
  // Initialisation starts only after every core service has joined.
  if (auto initialised = plugins.initAll(host, settings); !initialised)
    return fatalStop(log, "running the application failed: " + initialised.error());

  PermissionGate gate(context.authority);
  AppCommandHandler app = [&](const CommandRequest& request, const Caller& caller, const Responder& respond) {
    // Test-build commands are tried first. An empty builder handler counts as declining, so a
    // command that neither side takes answers false.
    if (config.extraAppCommands && config.extraAppCommands(request, caller, respond)) return true;
    return builder.appCommandHandler() && builder.appCommandHandler()(request, caller, respond);
  };
  Dispatcher dispatcher(builder.invokeKey(), plugins, gate, app, {config.appOrigin}, log);
  Pages pages(loop, platform.windows());
  IpcSchemeHandler ipc(dispatcher, [&](const std::string& label) -> std::optional<Caller> {
    if (!platform.windows().findWebView(label)) return std::nullopt;
    // A label with no web view gets no Caller. Otherwise the label fills both Caller fields,
    // together with that view's shared PageLink.
    return Caller{label, label, pages.link(label)};
  });
  WebMessageRoute route(dispatcher);
  // Shared with the workers that serve: one may still run when this function returns.
  auto assets = std::make_shared<AssetServer>(*context.assets, config.appOrigin,
                                              [&log](AssetLogLevel level, std::string_view text) {
                                                if (level == AssetLogLevel::Error) log.write(text);
                                              });

  // Decompressing a large file must not stall the window: serve from a worker.
  platform.registerScheme(kAppScheme, [&](const SchemeRequest& request, const std::string&, SchemeResponder respond) {
    // request is a const reference that the worker cannot rely on later, so the uri and the
    // pageFiles hook are copied into the task.
    host.workers().post([assets, pageFiles = config.pageFiles, uri = request.uri, respond] {
      if (pageFiles)
        if (auto own = pageFiles(uri)) return respond(std::move(*own));
      respond(toScheme(assets->respond(uri)));
    });
  });
  platform.registerScheme(kIpcScheme, [&](SchemeRequest request, const std::string& label, SchemeResponder respond) {
    ipc.handle(std::move(request), label, respond);
  });

  // The labels are copied now, so a terminate closes just the windows this run creates; a label
  // whose window is already gone is not found and is skipped.
  std::vector<std::string> labels;
  for (const auto& w : context.config.windows)
    if (w.create) labels.push_back(w.label);
  platform.onTerminate([&] {
    for (const auto& label : labels)
      if (Window* w = platform.windows().find(label)) w->close();
  });

  // Posted so that the windows are created on the loop thread once loop.run starts, not during
  // setup.
  loop.post([&] {
    for (const auto& ws : context.config.windows) {
      if (!ws.create) continue;
      WindowRequest request;
      request.window.label = ws.label;
      request.window.title = ws.title;
      request.window.width = static_cast<int>(ws.width);
      request.window.height = static_cast<int>(ws.height);
      request.window.decorated = ws.decorations;
      request.window.resizable = ws.resizable;
      // An unset devtools flag means off, and the web view follows the window's flag.
      request.window.devtools = ws.devtools.value_or(false);
      if (context.defaultWindowIcon) {
        const auto& icon = *context.defaultWindowIcon;
        request.window.iconRgba.assign(icon.rgba.begin(), icon.rgba.end());
        request.window.iconWidth = static_cast<int>(icon.width);
        request.window.iconHeight = static_cast<int>(icon.height);
      }
      PageScriptConfig scripts{config.appOrigin, config.ipcEndpoint, builder.invokeKey(), ws.label, ws.label};
      request.webview.url = windowUrl(ws.url, config.appOrigin);
      request.webview.appOrigin = config.appOrigin;
      request.webview.initScripts = pageInitScripts(scripts, plugins);
      for (const auto& s : config.extraInitScripts) request.webview.initScripts.push_back(s);
      request.webview.devtools = request.window.devtools;
      request.webview.autoplayWithoutGesture = true;
      request.webview.messageHandlerName = kMessageHandlerName;
      // Page messages reach the same dispatcher as IPC-scheme requests. The Caller is built in the
      // same way, but without first checking that the view exists.
      request.webview.onMessage = [&](const std::string& label, const std::string& url, std::string text) {
        route.handle(Caller{label, label, pages.link(label)}, url, text);
      };
      request.webview.onPageStarted = [&](const std::string& label) { pages.pageStarted(label); };
      request.webview.onPageLoaded = config.onPageLoaded;
      // On the first failure no further windows are made. The loop quits with kFatalExit, and
      // fatalStop's own return value is not used.
      if (auto created = platform.createWindow(request); !created) {
        fatalStop(log, "Failed to setup app: " + created.error());
        loop.quit(kFatalExit);
        return;
      }
      if (config.onWindowCreated) config.onWindowCreated(request);
    }
  });

  const int code = loop.run();
  // endHost runs however the loop ended, and the loop's code is returned afterwards.
  endHost(loop, pages, plugins, host.workers());
  return code;
}

}  // namespace tavrin
