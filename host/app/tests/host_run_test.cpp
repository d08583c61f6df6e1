/*
 * Exercises runHost against FakePlatform, which records the schemes and window requests it gets
 * and drives a QueueLoop that quits when its last window closes, so each run ends without a
 * display. The tests check a normal run (service init and exit order, window settings, init
 * scripts), the exits with code 101 and their stderr lines, termination from the platform, and
 * buildContextOnThread's thread name, stack size and error reporting.
 */
#include "app/host_run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "app/context_thread.h"
#include "assets/asset_table.h"
#include "fakes/recording_backends.h"
#include "platform/queue_loop.h"

namespace tavrin {
namespace {

// A platform that records what the host asked of it; its one window closes
// as soon as it opens unless the test says otherwise.
class FakePlatform final : public Platform {
 public:
  // A non-empty text makes start or createWindow fail with that text; empty means success.
  std::string startError, windowError;
  // When true, each new window posts its own close, so runHost's loop ends by itself once setup is
  // done.
  bool closeAtOnce = true;
  // Only requests that succeeded, in call order.
  std::vector<WindowRequest> windowsMade;
  std::vector<std::string> schemes;
  // The handler runHost registers; a test calls it to ask the host to end.
  std::function<void()> terminate;

  Expected<void> start() override {
    if (!startError.empty()) return fail(startError);
    return {};
  }
  EventLoop& loop() override { return loop_; }
  DialogBackend& dialogs() override { return dialogs_; }
  WindowRegistry& windows() override { return registry_; }
  Launcher& launcher() override { return launcher_; }
  void registerScheme(const std::string& scheme, SchemeHandler) override { schemes.push_back(scheme); }
  Expected<void> createWindow(const WindowRequest& request) override {
    if (!windowError.empty()) return fail(windowError);
    windowsMade.push_back(request);
    const std::string label = request.window.label;
    // Closing the window posts closed(label) to the loop, so the registry entry goes on a later
    // turn and not inside the close call.
    registry_.windows[label] = std::make_unique<RecordingWindow>(
        label, request.window.resizable, calls_, [](std::string, std::function<void()> done) { done(); },
        [this, label] { loop_.post([this, label] { closed(label); }); });
    // Posted now but run only once the loop turns, so the window exists through setup before it
    // closes.
    if (closeAtOnce) loop_.post([this, label] { closed(label); });
    return {};
  }
  void onTerminate(std::function<void()> handler) override { terminate = std::move(handler); }

 private:
  // Like the toolkit's: the loop ends with the last window.
  void closed(const std::string& label) {
    // Erasing the last window ends the loop with 0, as the toolkit does when its last window goes.
    registry_.windows.erase(label);
    if (registry_.windows.empty()) loop_.quit(0);
  }

  QueueLoop loop_;
  CallLog calls_;
  ScriptedDialogs dialogs_{calls_};
  RecordingLauncher launcher_{calls_};
  RecordingWindows registry_;
};

class LoggingService final : public Service {
 public:
  // `log` belongs to the test, which reads the init and exit order from it; a non-empty initError
  // makes init fail after it has logged.
  LoggingService(std::string name, std::vector<std::string>& log, std::string initError = {})
      : name_(std::move(name)), log_(log), initError_(std::move(initError)) {}
  std::string name() const override { return name_; }
  // A script unique to each service, so the test can find it among the window's init scripts.
  std::string pageScript() const override { return "/*" + name_ + "*/"; }
  Expected<void> init(ServiceHost&, const Json&) override {
    log_.push_back("init " + name_);
    if (!initError_.empty()) return fail(initError_);
    return {};
  }
  // Handles no command; only init and onExit matter to these tests.
  bool handle(Invocation&) override { return false; }
  void onExit() override { log_.push_back("exit " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::string initError_;
};

// value() throws if the embedded build fails, which fails the test.
AppContext context() { return buildAppContext(embeddedAssets()).value(); }

TEST(HostRun, OpensTheMainWindowAndEndsWithZeroAfterTheExitEvent) {
  FakePlatform platform;
  StderrLogger stderrLog;
  AppContext ctx = context();
  AppBuilder builder;
  std::vector<std::string> log;
  builder.plugin(std::make_unique<LoggingService>("first", log)).plugin(std::make_unique<LoggingService>("second", log));
  EXPECT_EQ(runHost(platform, builder, ctx, RunConfig{}, stderrLog), 0);

  // Services exit in the order they were initialized, not in reverse.
  EXPECT_EQ(log, (std::vector<std::string>{"init first", "init second", "exit first", "exit second"}));
  // The asset scheme comes first, then the one for IPC messages.
  EXPECT_EQ(platform.schemes, (std::vector<std::string>{"tavrin", "tavrin-ipc"}));
  ASSERT_EQ(platform.windowsMade.size(), 1u);
  const WindowRequest& w = platform.windowsMade[0];
  EXPECT_EQ(w.window.label, "main");
  EXPECT_EQ(w.window.title, "Tavrin开发者工具");
  EXPECT_EQ(w.window.width, 1280);
  EXPECT_EQ(w.window.height, 720);
  EXPECT_FALSE(w.window.decorated);
  EXPECT_TRUE(w.window.resizable);
  EXPECT_TRUE(w.window.devtools);
  // 16 × 16 pixels of 4 bytes each: 1,024 bytes.
  EXPECT_EQ(w.window.iconRgba.size(), 16u * 16u * 4u);
  EXPECT_EQ(w.webview.url, "tavrin://localhost/");
  EXPECT_EQ(w.webview.appOrigin, "tavrin://localhost");
  EXPECT_EQ(w.webview.messageHandlerName, "tavrinIpc");

  // The bridge first (with this launch's key), then each service's script in list order.
  ASSERT_FALSE(w.webview.initScripts.empty());
  // The bridge script embeds this launch's invoke key.
  EXPECT_NE(w.webview.initScripts[0].find(builder.invokeKey()), std::string::npos);
  const std::vector<std::string> rest(w.webview.initScripts.begin() + 1, w.webview.initScripts.end());
  EXPECT_EQ(rest, builder.plugins().pageScripts());
  EXPECT_EQ(rest[0], "/*first*/");
  const auto names = builder.plugins().names();
  // The added plugins come first, so the last nine names are the core services.
  const std::vector<std::string> core(names.end() - 9, names.end());
  EXPECT_EQ(core, (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources", "image", "menu",
                                            "channel"}));
}

TEST(HostRun, FatalStopsAnswer101WithTheirMessage) {
  struct Row {
    std::string what;
    std::function<void(FakePlatform&, AppBuilder&, std::vector<std::string>&)> set;
    std::string message;
  };
  // Each row sets one failure and the exact stderr line expected; a window failure is reported
  // with a different prefix from the other two.
  const Row rows[] = {
      {"no display", [](auto& p, auto&, auto&) { p.startError = "cannot open a display"; },
       "tavrindesk: running the application failed: cannot open a display\n"},
      {"service init",
       [](auto&, auto& b, auto& log) {
         // fs fails, so sql is never initialized and, as the run stops, no service's onExit runs.
         b.plugin(std::make_unique<LoggingService>("shell", log))
             .plugin(std::make_unique<LoggingService>("fs", log, "no disk"))
             .plugin(std::make_unique<LoggingService>("sql", log));
       },
       "tavrindesk: running the application failed: failed to initialize plugin `fs`: no disk\n"},
      {"window", [](auto& p, auto&, auto&) { p.windowError = "no web view"; },
       "tavrindesk: Failed to setup app: no web view\n"},
  };
  // Each row gets a fresh platform, context, builder and log so one failure cannot carry into the
  // next.
  for (const auto& row : rows) {
    FakePlatform platform;
    StderrLogger stderrLog;
    AppContext ctx = context();
    AppBuilder builder;
    std::vector<std::string> log;
    row.set(platform, builder, log);
    // StderrLogger writes to stderr, so the message is captured there.
    testing::internal::CaptureStderr();
    const int code = runHost(platform, builder, ctx, RunConfig{}, stderrLog);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message) << row.what;
    // Every fatal stop answers 101, whichever stage failed.
    EXPECT_EQ(code, 101) << row.what;
    if (row.what == "service init") EXPECT_EQ(log, (std::vector<std::string>{"init shell", "init fs"}));
  }
}

TEST(HostRun, TerminationClosesTheWindowsAndEndsWithZero) {
  FakePlatform platform;
  // The window stays open, so only the terminate handler can end the loop.
  platform.closeAtOnce = false;
  StderrLogger stderrLog;
  AppContext ctx = context();
  AppBuilder builder;
  // Posted before the loop runs, so it comes after the window has opened.
  platform.loop().post([&] { platform.loop().post([&] { platform.terminate(); }); });
  // Terminating must close the window, emptying the registry and quitting the loop with 0.
  EXPECT_EQ(runHost(platform, builder, ctx, RunConfig{}, stderrLog), 0);
  EXPECT_EQ(platform.windowsMade.size(), 1u);
}

// The build function reads its own thread's attributes from inside the build.
TEST(ContextBuilderThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  // Linux thread names hold at most 15 characters plus the terminator.
  char name[16] = {};
  auto built = buildContextOnThread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return buildAppContext(embeddedAssets());
  });
  ASSERT_TRUE(built) << built.error();
  // At least 8 × 1024 × 1024 = 8,388,608 bytes.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "ContextBuilder");
}

// A returned error and a thrown exception must both come back as the same Expected error with the
// same prefix.
TEST(ContextBuilderThread, AFailedBuildIsReportedNotThrown) {
  const std::function<Expected<AppContext>()> builds[] = {
      []() -> Expected<AppContext> { return fail("unexpected error value: bad"); },
      []() -> Expected<AppContext> { throw std::runtime_error("unexpected error value: bad"); },
  };
  for (const auto& build : builds) {
    auto built = buildContextOnThread(build);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "building the application context failed during creation: unexpected error value: bad");
  }
}

}  // namespace
}  // namespace tavrin
