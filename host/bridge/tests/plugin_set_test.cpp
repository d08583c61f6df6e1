/*
 * Tests of PluginSet built from named fake services. Re-adding a name drops the earlier service
 * and puts the newcomer last. initAll runs in order and stops at the first error. A joined service
 * is initialised at once and skipped by initAll. Each service receives the settings entry stored
 * under its own name.
 */
#include "bridge/plugin_set.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "fakes/fake_service_host.h"

namespace tavrin {
namespace {

TEST(PluginSet, RegistrationKeepsOnePerNameLastRegisteredLast) {
  struct Row {
    std::vector<std::string> added;
    std::vector<std::string> expected;
  };
  // The third row shows the ordering rule: re-adding "a" and "b" moves them behind "c", giving c,
  // a, b; an empty input leaves no names.
  const Row rows[] = {
      {{"shell", "dialog", "fs", "opener", "sql"}, {"shell", "dialog", "fs", "opener", "sql"}},
      {{"shell", "dialog", "shell"}, {"dialog", "shell"}},
      {{"a", "b", "c", "a", "b"}, {"c", "a", "b"}},
      {{"x", "x", "x"}, {"x"}},
      {{}, {}},
  };
  for (const auto& row : rows) {
    PluginSet set;
    for (const auto& n : row.added) set.add(std::make_unique<RecordingService>(n));
    EXPECT_EQ(set.names(), row.expected) << ::testing::PrintToString(row.added);
  }
}

TEST(PluginSet, ReplacedServiceIsDroppedAndTheNewOneAnswers) {
  PluginSet set;
  auto first = std::make_unique<RecordingService>("sql");
  first->script = "old";
  set.add(std::move(first));
  auto second = std::make_unique<RecordingService>("sql");
  second->script = "new";
  set.add(std::move(second));
  // Only "new" comes back, so the first "sql" service no longer contributes a page script.
  EXPECT_EQ(set.pageScripts(), std::vector<std::string>{"new"});
}

TEST(PluginSet, InitialisesInOrderAndStopsAtTheFirstFailure) {
  std::vector<std::string> log;
  PluginSet set;
  for (const char* n : {"shell", "dialog", "fs", "opener", "sql"}) {
    auto s = std::make_unique<RecordingService>(n, &log);
    // Only fs fails; opener and sql never reach the log, which shows initAll returning at the
    // failure.
    if (std::string(n) == "fs") s->initError = "disk on fire";
    set.add(std::move(s));
  }
  FakeServiceHost host;
  auto done = set.initAll(host, Json::object());
  ASSERT_FALSE(done);
  // The service's own message is wrapped with the plug-in name in backticks.
  EXPECT_EQ(done.error(), "failed to initialize plugin `fs`: disk on fire");
  EXPECT_EQ(log, (std::vector<std::string>{"init shell", "init dialog", "init fs"}));
}

TEST(PluginSet, JoinedServicesAreNotInitialisedTwice) {
  std::vector<std::string> log;
  PluginSet set;
  FakeServiceHost host;
  set.add(std::make_unique<RecordingService>("shell", &log));
  // join initialises window immediately, so it logs first and initAll does not log it again.
  ASSERT_TRUE(set.join(std::make_unique<RecordingService>("window", &log), host, Json::object()));
  ASSERT_TRUE(set.initAll(host, Json::object()));
  EXPECT_EQ(log, (std::vector<std::string>{"init window", "init shell"}));
  set.exitAll();
  // The test expects shell to exit before window, the reverse of the order in which they were
  // initialised.
  EXPECT_EQ(log.back(), "exit window");
  EXPECT_EQ(log[log.size() - 2], "exit shell");
}

TEST(PluginSet, JoinFailureNamesTheService) {
  PluginSet set;
  FakeServiceHost host;
  auto s = std::make_unique<RecordingService>("menu");
  s->initError = "no menu bar";
  auto joined = set.join(std::move(s), host, Json::object());
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error(), "failed to initialize plugin `menu`: no menu bar");
  // A service whose join fails is not kept in the set.
  EXPECT_EQ(set.find("menu"), nullptr);
}

TEST(PluginSet, EachServiceGetsItsOwnSettingsEntry) {
  PluginSet set;
  FakeServiceHost host;
  auto s = std::make_unique<RecordingService>("sql");
  auto* raw = s.get();
  set.add(std::move(s));
  set.add(std::make_unique<RecordingService>("fs"));
  // Only the sql entry is checked; fs has no entry in the object it is given.
  ASSERT_TRUE(set.initAll(host, Json{{"sql", {{"preload", true}}}}));
  EXPECT_EQ(raw->settings, (Json{{"preload", true}}));
}

}  // namespace
}  // namespace tavrin
