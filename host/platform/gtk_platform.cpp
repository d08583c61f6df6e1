#include "platform/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <csignal>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gio_launcher.h"
#include "process/thread_group.h"
#include "platform/gtk_dialogs.h"
#include "platform/render_node.h"
#include "text/url.h"

namespace tavrin {

namespace {

// ---- event loop ---------------------------------------------------------

// Tasks wait in a queue of ours, drained by an idle source on the loop thread, so
// that those the loop never ran can be dropped there once it has ended.
class GtkLoop final : public EventLoop {
 public:
  GtkLoop() : owner_(std::this_thread::get_id()) {}
  ~GtkLoop() override { dropPending(); }

  // Always queued, also from the loop thread: the caller may hold a lock that
  // the task takes (g_main_context_invoke would run it inside this call).
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    armLocked();
  }
  bool onLoopThread() const override { return std::this_thread::get_id() == owner_; }
  int run() override {
    {
      std::lock_guard lock(mutex_);
      running_ = true;
      armLocked();
    }
    gtk_main();
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_ = true;
    if (source_) g_source_remove(source_);
    source_ = 0;
    return code_;
  }
  void quit(int exitCode) override {
    code_ = exitCode;
    std::lock_guard lock(mutex_);
    if (running_ && !quitting_) {
      quitting_ = true;
      gtk_main_quit();
    }
  }
  bool ended() const override {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  void dropPending() override { dropQueued(mutex_, tasks_); }

 private:
  // One idle source at a time waits to drain the queue (none once the loop ended).
  void armLocked() {
    if (source_ || !running_ || quitting_ || tasks_.empty()) return;
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkLoop::drain, this, nullptr);
  }
  // Runs the tasks that were waiting when it began, one at a time from the front;
  // a task that runs a nested loop (a dialog) lets a new source run the ones behind it.
  static gboolean drain(gpointer p) {
    auto* self = static_cast<GtkLoop*>(p);
    std::size_t count;
    {
      std::lock_guard lock(self->mutex_);
      self->source_ = 0;
      count = self->tasks_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
      Task task;
      {
        std::lock_guard lock(self->mutex_);
        if (self->tasks_.empty() || self->quitting_) break;
        task = std::move(self->tasks_.front());
        self->tasks_.pop_front();
        self->armLocked();
      }
      task();
    }
    return G_SOURCE_REMOVE;
  }

  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
  guint source_ = 0;  // the armed idle source
  bool running_ = false;
  bool quitting_ = false;
  bool ended_ = false;
  int code_ = 0;
};

// ---- scheme requests -----------------------------------------------------

// Method, address and headers; the body comes apart (readBody).
SchemeRequest readHead(WebKitURISchemeRequest* req) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  out.method = method ? method : "GET";
  out.uri = webkit_uri_scheme_request_get_uri(req);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          std::string key(name);
          for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
          static_cast<SchemeRequest*>(data)->headers[key] = value;
        },
        &out);
  }
  return out;
}

// Reads `body` into `out.body`, straight in and grown in large steps, until its end or
// until `limit` bytes are there; true at its end (the stream is then let go). Any thread:
// the stream is ours alone once WebKit handed it over.
bool readBody(GInputStream* body, SchemeRequest& out, std::size_t limit = SIZE_MAX) {
  std::size_t used = out.body.size();
  for (;;) {
    if (used >= limit) {
      out.body.resize(used);
      return false;
    }
    if (used == out.body.size()) out.body.resize(std::max<std::size_t>(64 << 10, out.body.size() * 2));
    const gssize n = g_input_stream_read(body, out.body.data() + used, std::min(out.body.size(), limit) - used, nullptr, nullptr);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.body.resize(used);
  g_object_unref(body);
  return true;
}

// What the loop reads of a body itself; the rest is read off it (200 MiB took the loop 370 ms).
constexpr std::size_t kBodyReadOnLoop = 1 << 20;

void finishRequest(WebKitURISchemeRequest* req, SchemeResponse r) {
  auto* bytes = new std::vector<std::uint8_t>(std::move(r.body));
  GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : r.headers) {
    if (g_ascii_strcasecmp(k.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response, v.c_str());
    soup_message_headers_append(headers, k.c_str(), v.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(req, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

// ---- windows ---------------------------------------------------------------

// Shown when the page's process ended twice in a short time; its one button loads `url`.
std::string crashPage(const std::string& url) {
  std::string quoted;
  for (char c : url) {
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      quoted += buf;
    } else {
      quoted += c;
    }
  }
  return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>页面已停止</title>"
         "<style>body{font:14px sans-serif;color:#303133;display:flex;flex-direction:column;align-items:center;"
         "justify-content:center;height:100vh;margin:0}button{margin-top:16px;padding:8px 20px;font-size:14px;"
         "color:#fff;background:#409eff;border:0;border-radius:4px;cursor:pointer}</style></head><body>"
         "<p>页面进程接连意外结束，已停止自动重新加载。</p>"
         "<button id=\"reload\" onclick=\"location.href='" + quoted + "'\">重新加载</button></body></html>";
}

class GtkHostWindow;

class GtkRegistry final : public WindowRegistry {
 public:
  std::map<std::string, std::unique_ptr<GtkHostWindow>> windows;
  Window* find(const std::string& label) override;
  WebView* findWebView(const std::string& label) override;
};

constexpr int kResizeBorder = 6;

class GtkHostWindow final : public Window, public WebView {
 public:
  GtkHostWindow(std::string label, GtkWidget* window, WebKitWebView* view, Logger& log)
      : label_(std::move(label)), window_(GTK_WINDOW(window)), view_(view), log_(log) {}

  const std::string& label() const override { return label_; }
  void minimize() override { gtk_window_iconify(window_); }
  void setAlwaysOnTop(bool on) override { gtk_window_set_keep_above(window_, on); }
  bool isFullscreen() const override { return fullscreen_; }
  void setFullscreen(bool on) override {
    fullscreen_ = on;  // the state event follows later; callers ask at once
    if (on) gtk_window_fullscreen(window_);
    else gtk_window_unfullscreen(window_);
  }
  bool isResizable() const override { return gtk_window_get_resizable(window_); }
  bool isMaximized() const override { return gtk_window_is_maximized(window_); }
  void maximize() override { gtk_window_maximize(window_); }
  void unmaximize() override { gtk_window_unmaximize(window_); }
  // The move starts only once the pointer leaves the press with the button still down:
  // a window manager's move grabs the pointer, and a move begun at the press would take
  // the second press of a double click away from the page.
  void startDragging() override {
    if (!havePress_) return;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(view_));
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_window_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    GdkModifierType mask{};
    gdk_window_get_device_position_double(surface, pointer, nullptr, nullptr, &mask);
    if (!(mask & pressMask())) return;  // released already: a click, not a drag
    dragArmed_ = true;
    gdouble rootX = 0, rootY = 0;
    gdk_device_get_position_double(pointer, nullptr, &rootX, &rootY);
    moveIfDragged(rootX, rootY, GDK_CURRENT_TIME);
  }
  void close() override { gtk_window_close(window_); }

  std::string currentUrl() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }
  void toggleDevtools() override {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (!inspectorWatched_) {
      g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer p) {
                         static_cast<GtkHostWindow*>(p)->inspectorOpen_ = false;
                       }),
                       this);
      inspectorWatched_ = true;
    }
    if (inspectorOpen_) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    inspectorOpen_ = !inspectorOpen_;
  }
  void evaluate(std::string script, std::function<void()> done) override {
    // The callback comes on errors, navigations and a destroyed view too; it
    // holds its own reference to the view. The logger outlives every window.
    struct Pending {
      std::function<void()> done;
      Logger& log;
    };
    auto* heap = new Pending{std::move(done), log_};
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
          std::unique_ptr<Pending> finished(static_cast<Pending*>(p));
          GError* error = nullptr;
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
            g_object_unref(value);
          if (error) {
            // A script that fails as a whole is ours (each part catches its own errors).
            if (error->domain == WEBKIT_JAVASCRIPT_ERROR && error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED)
              finished->log.write(std::string("a script for the page failed: ") + error->message);
            g_error_free(error);
          }
          if (finished->done) finished->done();
        },
        heap);
  }

  // Remembers the press (for dragging); a press on the border of a resizable
  // undecorated window starts a resize instead. TRUE when it was used up.
  bool onPress(GdkEventButton* e) {
    press_ = *e;
    havePress_ = true;
    if (e->button != 1 || e->type != GDK_BUTTON_PRESS || !isResizable() || isMaximized() || fullscreen_) return false;
    const int w = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    const int h = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    const bool left = e->x < kResizeBorder, right = e->x >= w - kResizeBorder;
    const bool top = e->y < kResizeBorder, bottom = e->y >= h - kResizeBorder;
    GdkWindowEdge edge;
    if (top && left) edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right) edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left) edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right) edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (left) edge = GDK_WINDOW_EDGE_WEST;
    else if (right) edge = GDK_WINDOW_EDGE_EAST;
    else if (top) edge = GDK_WINDOW_EDGE_NORTH;
    else if (bottom) edge = GDK_WINDOW_EDGE_SOUTH;
    else return false;
    gtk_window_begin_resize_drag(window_, edge, static_cast<gint>(e->button), static_cast<gint>(e->x_root),
                                 static_cast<gint>(e->y_root), e->time);
    return true;
  }
  void onState(GdkEventWindowState* e) { fullscreen_ = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
  void onMotion(GdkEventMotion* e) {
    if (!dragArmed_) return;
    if (!(e->state & pressMask())) {
      dragArmed_ = false;
      return;
    }
    moveIfDragged(e->x_root, e->y_root, e->time);
  }
  void onRelease() { dragArmed_ = false; }
  Logger& log() { return log_; }

  // The page's process ended under it (a crash, a kill, too much memory): the page
  // starts again as after a launch. A second end soon after shows a plain page
  // with a button that starts it again, instead of a loop of crashes.
  void onWebProcessEnded(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ours, on purpose
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed or was killed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "used too much memory"
                                                                           : "ended";
    const auto now = std::chrono::steady_clock::now();
    const bool again = lastEnd_ && now - *lastEnd_ < kCrashWindow;
    lastEnd_ = now;
    log_.write(std::string("the web process of window ") + label_ + " " + why +
               (again ? ": ended twice within a minute, showing the reload page" : ": loading the page again"));
    if (!again) {
      webkit_web_view_load_uri(view_, options.url.c_str());
      return;
    }
    const std::string page = crashPage(options.url);
    webkit_web_view_load_html(view_, page.c_str(), (options.appOrigin + "/__page-ended").c_str());
  }

  WebViewOptions options;

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  Logger& log_;
  GdkModifierType pressMask() const {
    return static_cast<GdkModifierType>(GDK_BUTTON1_MASK << (press_.button > 0 ? press_.button - 1 : 0));
  }
  // Past the toolkit's drag threshold from the press, the window manager takes over the move,
  // from the pressed point, so that point stays under the pointer.
  void moveIfDragged(gdouble rootX, gdouble rootY, guint32 time) {
    gint threshold = 8;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(view_)), "gtk-dnd-drag-threshold", &threshold, nullptr);
    const gdouble dx = rootX - press_.x_root, dy = rootY - press_.y_root;
    if (dx * dx + dy * dy < static_cast<gdouble>(threshold) * threshold) return;
    dragArmed_ = false;
    gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), static_cast<gint>(press_.x_root),
                               static_cast<gint>(press_.y_root), time);
  }

  GdkEventButton press_{};
  bool havePress_ = false;
  bool dragArmed_ = false;
  bool fullscreen_ = false;
  bool inspectorOpen_ = false;
  bool inspectorWatched_ = false;
  static constexpr std::chrono::seconds kCrashWindow{60};
  std::optional<std::chrono::steady_clock::time_point> lastEnd_;
};

Window* GtkRegistry::find(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}
WebView* GtkRegistry::findWebView(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

// ---- the platform -------------------------------------------------------------

// Owns, on the loop thread, every scheme request the web view made until it is
// answered. A request never answered (a wrong invoke key) stays open, so the page's
// promise stays pending as the bridge promises; what is still open when the
// platform goes is released with it. Answers from workers reach a request only
// through a task on the loop, so no worker touches one.
class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(Logger& log) : log_(log) {}
  ~GtkPlatform() override {
    bodyReaders_.joinAll();
    for (guint id : signalSources_) g_source_remove(id);
    if (loop_) loop_->dropPending();
    for (auto& [id, request] : openRequests_) g_object_unref(request);
  }

  Expected<void> start() override {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display (gtk_init_check failed)");
    // WebKitGTK's overlay scrollbars keep its compositor drawing frames for as long as a
    // scrollable box shows one: an idle page with a scrolled log burnt a core. Classic
    // scrollbars, as the Windows web view draws them, cost nothing while nothing moves.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
    loop_ = std::make_shared<GtkLoop>();
    dialogs_ = makeGtkDialogs(*loop_, [this](const std::string& label) -> GtkWindow* {
      auto it = registry_.windows.find(label);
      return it == registry_.windows.end() ? nullptr : gtkWindows_[label];
    });
    context_ = webkit_web_context_get_default();
    // Without a GPU, WebKit's compositor draws and hands over the whole view through Mesa's
    // software rasteriser on every frame: a click that changes a 20-pixel block reached the
    // screen of a 1280x720 window 100-200 ms later on a busy machine. Painted without
    // compositing, only the changed part is drawn (10-30 ms). A GPU keeps WebKit's default.
    composite_ = hasRenderNode();
    if (!composite_) log_.write("no GPU render node: the web view paints without compositing");
    return {};
  }
  EventLoop& loop() override { return *loop_; }
  DialogBackend& dialogs() override { return *dialogs_; }
  WindowRegistry& windows() override { return registry_; }
  Launcher& launcher() override { return *launcher_; }

  void onTerminate(std::function<void()> handler) override {
    terminate_ = std::move(handler);
    for (int sig : {SIGTERM, SIGINT})
      signalSources_.push_back(g_unix_signal_add(
          sig,
          [](gpointer p) -> gboolean {
            auto* self = static_cast<GtkPlatform*>(p);
            if (self->terminate_) self->terminate_();
            return G_SOURCE_CONTINUE;
          },
          this));
  }

  void registerScheme(const std::string& scheme, SchemeHandler handler) override {
    auto* entry = new SchemeEntry{std::move(handler), this};
    webkit_web_context_register_uri_scheme(
        context_, scheme.c_str(),
        [](WebKitURISchemeRequest* req, gpointer data) {
          auto* e = static_cast<SchemeEntry*>(data);
          e->platform->serve(*e, req);
        },
        entry, [](gpointer p) { delete static_cast<SchemeEntry*>(p); });
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(sm, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, scheme.c_str());
  }

  Expected<void> createWindow(const WindowRequest& request) override {
    const WindowOptions& o = request.window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return fail("gtk_window_new failed");
    gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
    gtk_window_set_decorated(GTK_WINDOW(window), o.decorated);
    gtk_window_set_resizable(GTK_WINDOW(window), o.resizable);
    if (!o.iconRgba.empty() && o.iconWidth > 0 && o.iconHeight > 0) {
      GdkPixbuf* icon = gdk_pixbuf_new_from_data(o.iconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, o.iconWidth,
                                                 o.iconHeight, o.iconWidth * 4, nullptr, nullptr);
      GdkPixbuf* copy = gdk_pixbuf_copy(icon);
      gtk_window_set_icon(GTK_WINDOW(window), copy);
      g_object_unref(copy);
      g_object_unref(icon);
    }

    const WebViewOptions& w = request.webview;
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    const std::string allow = w.appOrigin + "/*";
    const char* allowList[] = {allow.c_str(), nullptr};
    for (const auto& source : w.initScripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
      webkit_user_content_manager_add_script(ucm, script);
      webkit_user_script_unref(script);
    }
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, w.devtools);
    if (!composite_) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay", w.autoplayWithoutGesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              ucm, "settings", settings, "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(settings);
    if (!view) {
      gtk_widget_destroy(window);
      g_object_unref(ucm);
      return fail("creating the web view failed");
    }

    auto host = std::make_unique<GtkHostWindow>(o.label, window, WEBKIT_WEB_VIEW(view), log_);
    host->options = w;
    GtkHostWindow* raw = host.get();
    registry_.windows[o.label] = std::move(host);
    gtkWindows_[o.label] = GTK_WINDOW(window);
    auto* label = new std::string(o.label);
    g_object_set_data_full(G_OBJECT(view), "tavrin-label", label, [](gpointer p) { delete static_cast<std::string*>(p); });

    if (!w.messageHandlerName.empty()) {
      const std::string signal = "script-message-received::" + w.messageHandlerName;
      g_signal_connect_data(ucm, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p) {
                              auto* win = static_cast<GtkHostWindow*>(p);
                              JSCValue* value = webkit_javascript_result_get_js_value(r);
                              if (!jsc_value_is_string(value)) return;
                              char* text = jsc_value_to_string(value);
                              if (win->options.onMessage) win->options.onMessage(win->label(), win->currentUrl(), text);
                              g_free(text);
                            }),
                            raw, nullptr, GConnectFlags(0));
      webkit_user_content_manager_register_script_message_handler(ucm, w.messageHandlerName.c_str());
    }
    g_object_unref(ucm);

    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d,
                                                            WebKitPolicyDecisionType type, gpointer p) -> gboolean {
                       auto* win = static_cast<GtkHostWindow*>(p);
                       if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                         webkit_policy_decision_ignore(d);
                         return TRUE;
                       }
                       if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                       WebKitNavigationAction* action =
                           webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       if (!mayNavigate(uri ? uri : "", win->options.appOrigin)) {
                         win->log().write(std::string("refused to leave the app origin for ") + (uri ? uri : ""));
                         webkit_policy_decision_ignore(d);
                         return TRUE;
                       }
                       return FALSE;
                     }),
                     raw);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                       return nullptr;
                     }),
                     nullptr);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer p) {
                       static_cast<GtkHostWindow*>(p)->onWebProcessEnded(reason);
                     }),
                     raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                       auto* win = static_cast<GtkHostWindow*>(p);
                       if (e == WEBKIT_LOAD_STARTED && win->options.onPageStarted) win->options.onPageStarted(win->label());
                       if (e == WEBKIT_LOAD_FINISHED && win->options.onPageLoaded) win->options.onPageLoaded(win->label());
                     }),
                     raw);
    g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) -> gboolean {
                       return static_cast<GtkHostWindow*>(p)->onPress(e);
                     }),
                     raw);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer p) -> gboolean {
                       static_cast<GtkHostWindow*>(p)->onMotion(e);
                       return FALSE;
                     }),
                     raw);
    g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer p) -> gboolean {
                       static_cast<GtkHostWindow*>(p)->onRelease();
                       return FALSE;
                     }),
                     raw);
    g_signal_connect(window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) -> gboolean {
                       static_cast<GtkHostWindow*>(p)->onState(e);
                       return FALSE;
                     }),
                     raw);
    auto* closing = new Closing{this, o.label};
    g_signal_connect_data(window, "destroy", G_CALLBACK(onDestroy), closing,
                          [](gpointer p, GClosure*) { delete static_cast<Closing*>(p); }, GConnectFlags(0));

    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), w.url.c_str());
    gtk_widget_show_all(window);
    return {};
  }

 private:
  struct SchemeEntry {
    SchemeHandler handler;
    GtkPlatform* platform;
  };
  struct Closing {
    GtkPlatform* platform;
    std::string label;
  };
  static void onDestroy(GtkWidget*, gpointer p) {
    auto* c = static_cast<Closing*>(p);
    c->platform->windowGone(c->label);
  }

  void serve(SchemeEntry& entry, WebKitURISchemeRequest* req) {
    std::string label;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req))
      if (auto* l = static_cast<std::string*>(g_object_get_data(G_OBJECT(view), "tavrin-label"))) label = *l;
    SchemeRequest parsed = readHead(req);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(req);
    const std::uint64_t id = ++lastRequest_;
    openRequests_[id] = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Holds nothing that a worker may not release: the id, the flag, a weak loop.
    SchemeResponder respond = [loop = std::weak_ptr<GtkLoop>(loop_), this, id, answered](SchemeResponse r) {
      if (answered->exchange(true)) return;
      if (auto l = loop.lock()) l->post([this, id, r = std::move(r)]() mutable { answer(id, std::move(r)); });
    };
    if (body && !readBody(body, parsed, kBodyReadOnLoop)) {
      // A large body: a thread of ours reads the rest and the request goes on from the
      // loop; meanwhile the loop serves everything else.
      const SchemeHandler* handler = &entry.handler;
      const bool reading = bodyReaders_.start([loop = std::weak_ptr<GtkLoop>(loop_), handler, body,
                                               request = std::move(parsed), label, respond]() mutable {
        readBody(body, request);
        if (auto l = loop.lock())
          l->post([handler, request = std::move(request), label, respond]() mutable {
            (*handler)(std::move(request), label, respond);
          });
      });
      if (!reading) g_object_unref(body);  // the platform is going: it stays unanswered
      return;
    }
    entry.handler(std::move(parsed), label, respond);
  }

  void answer(std::uint64_t id, SchemeResponse r) {
    auto it = openRequests_.find(id);
    if (it == openRequests_.end()) return;
    WebKitURISchemeRequest* request = it->second;
    openRequests_.erase(it);
    finishRequest(request, std::move(r));
    g_object_unref(request);
  }

  void windowGone(const std::string& label) {
    gtkWindows_.erase(label);
    auto it = registry_.windows.find(label);
    if (it != registry_.windows.end()) {
      // Delete after the signal has returned; the window object is still in use.
      loop_->post([w = std::shared_ptr<GtkHostWindow>(std::move(it->second))] {});
      registry_.windows.erase(it);
    }
    if (registry_.windows.empty()) {
      dialogs_->cancelAll();  // a dialog's nested loop would hold the end
      loop_->quit(0);
    }
  }

  Logger& log_;
  std::unique_ptr<Launcher> launcher_ = makeGioLauncher();
  // Shared so that answers from workers can tell whether it is still there.
  std::shared_ptr<GtkLoop> loop_;
  std::function<void()> terminate_;
  std::vector<guint> signalSources_;
  std::unique_ptr<GtkDialogBackend> dialogs_;
  process::ThreadGroup bodyReaders_;
  // Loop thread only.
  std::map<std::uint64_t, WebKitURISchemeRequest*> openRequests_;
  std::uint64_t lastRequest_ = 0;
  GtkRegistry registry_;
  std::map<std::string, GtkWindow*> gtkWindows_;
  WebKitWebContext* context_ = nullptr;
  bool composite_ = true;
};

}  // namespace

std::unique_ptr<Platform> makeGtkPlatform(Logger& log) { return std::make_unique<GtkPlatform>(log); }

}  // namespace tavrin
