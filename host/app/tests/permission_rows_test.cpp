// The gate over the authority the real configuration builds.
#include <gtest/gtest.h>

#include "app/core_services.h"
#include "assets/asset_table.h"
#include "bridge/permission_gate.h"
#include "config/app_context.h"
#include "log/recording_logger.h"

namespace tavrin {
namespace {

// A service that handles only close and execute, resolving with the scope ids it was given, so a
// row shows which scoped grants matched.
struct Service0 final : Service {
  explicit Service0(std::string n) : n_(std::move(n)) {}
  std::string name() const override { return n_; }
  Expected<void> init(ServiceHost&, const Json&) override { return {}; }
  bool handle(Invocation& call) override {
    if (call.command != "close" && call.command != "execute") return false;
    call.respond.resolve(Json{{"scopes", call.scopeIds}});
    return true;
  }
  std::string n_;
};

TEST(PermissionRows, TheBuiltInManifestThroughTheDispatcher) {
  const AppContext ctx = buildAppContext(embeddedAssets()).value();
  // The gate checks requests against the authority built from the real embedded configuration.
  PermissionGate gate(ctx.authority);
  PluginSet plugins;
  for (const char* n : {"window", "fs", "shell"}) plugins.add(std::make_unique<Service0>(n));
  RecordingLogger log;
  // Every request below carries key "k", the one given to the dispatcher here.
  Dispatcher d("k", plugins, gate, greetCommand, {"tavrin://localhost"}, log);
  struct Row {
    std::string cmd;
    std::string origin;
    std::string window;
    Json answer;
  };
  // Rows cover a granted command, an ungranted one, an unknown plugin, a command the plugin does
  // not handle, the host's greet command, and a refused window and origin.
  const Row rows[] = {
      {"plugin:window|close", "tavrin://localhost", "main", Json{{"scopes", Json::array()}}},
      {"plugin:window|maximize", "tavrin://localhost", "main", "Command plugin:window|maximize not allowed by ACL"},
      {"plugin:tray|new", "tavrin://localhost", "main", "Command new not found"},
      {"plugin:fs|scope-app-index", "tavrin://localhost", "main", "Command scope-app-index not found"},
      {"plugin:sql", "tavrin://localhost", "main", "Command plugin:sql not allowed by ACL"},
      {"greet", "tavrin://localhost", "main", "Hello, T! You've been greeted from the tavrindesk host."},
      {"plugin:window|close", "tavrin://localhost", "other", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|close", "http://127.0.0.1:8080", "main", "Command plugin:window|close not allowed by ACL"},
      // The scoped and the unscoped grant of execute both match.
      {"plugin:shell|execute", "tavrin://localhost", "main", Json{{"scopes", {2}}}},
  };
  for (const auto& row : rows) {
    CommandRequest r;
    r.cmd = row.cmd;
    // Every row sends name "T"; only greet reads it.
    r.payload = Json{{"name", "T"}};
    r.invokeKey = "k";
    r.origin = row.origin;
    std::optional<Answer> got;
    // The callback stores the answer, and the assert below requires dispatch to have answered
    // before it returns.
    d.dispatch(r, Caller{row.window, row.window, nullptr}, [&](Answer a) { got = std::move(a); });
    ASSERT_TRUE(got) << row.cmd;
    EXPECT_EQ(got->json, row.answer) << row.cmd << " from " << row.window << " at " << row.origin;
  }
}

}  // namespace
}  // namespace tavrin
