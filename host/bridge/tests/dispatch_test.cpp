/*
 * Tests of the Dispatcher: the invoke-key check, the gate and origin checks, routing to plugin
 * services or to the app command, argument errors, and the channel fetch command. Bench wires a
 * dispatcher to a recording window service, the channel service and a TableGate. Its send captures
 * the answer, which these tests expect to be there as soon as dispatch returns.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include "bridge/channel_service.h"
#include "fakes.h"
#include "log/recording_logger.h"

namespace tavrin {
namespace {

// A 20-character key; the wrong-key test changes one letter's case, drops it entirely, or adds a
// character.
constexpr const char* kKey = "0123456789abcdefghij";

struct Bench {
  PluginSet plugins;
  TableGate gate;
  RecordingLogger log;
  Dispatcher dispatcher{kKey, plugins, gate, greetCommand, {"tavrin://localhost"}, log};
  RecordingPage page;

  Bench() {
    plugins.add(std::make_unique<RecordingService>("window"));
    plugins.add(std::make_unique<ChannelService>());
    // The gate allows close and tray new with no scopes, and shell execute with scope id 2.
    gate.allowed = {{"plugin:window|close", {}}, {"plugin:shell|execute", {2}}, {"plugin:tray|new", {}}};
  }

  // The answer, or nullopt when nothing was answered.
  std::optional<Answer> send(CommandRequest r) {
    // Stays empty when the dispatcher drops the request without answering.
    std::optional<Answer> got;
    dispatcher.dispatch(std::move(r), Caller{"main", "main", page.link}, [&](Answer a) { got = std::move(a); });
    return got;
  }
};

// Builds a request with the right key and, by default, the local origin.
CommandRequest request(std::string cmd, Json payload = Json::object(), std::string origin = "tavrin://localhost") {
  CommandRequest r;
  r.cmd = std::move(cmd);
  r.payload = std::move(payload);
  r.invokeKey = kKey;
  r.origin = std::move(origin);
  return r;
}

// tray new passes the gate but no tray service is added, so it is not found by its command name.
// plugin:sql has no bar and is refused by the gate under its full name.
TEST(Dispatch, AnswersAndErrorTexts) {
  struct Row {
    std::string cmd;
    Json payload;
    Answer::Kind kind;
    Json answer;
  };
  const Row rows[] = {
      {"plugin:window|close", Json::object(), Answer::Kind::Value, {{"service", "window"}, {"command", "close"}}},
      {"plugin:window|maximize", Json::object(), Answer::Kind::Error,
       "Command plugin:window|maximize not allowed by ACL"},
      {"plugin:sql", Json::object(), Answer::Kind::Error, "Command plugin:sql not allowed by ACL"},
      {"plugin:tray|new", Json::object(), Answer::Kind::Error, "Command new not found"},
      {"greet", {{"name", "Ann"}}, Answer::Kind::Value,
       "Hello, Ann! You've been greeted from the tavrindesk host."},
      {"greet", Json::object(), Answer::Kind::Error,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", {{"name", 5}}, Answer::Kind::Error,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"farewell", Json::object(), Answer::Kind::Error, "Command farewell not found"},
  };
  // A fresh Bench per row keeps gate and log state apart.
  for (const auto& row : rows) {
    Bench b;
    auto got = b.send(request(row.cmd, row.payload));
    ASSERT_TRUE(got) << row.cmd;
    EXPECT_EQ(got->kind, row.kind) << row.cmd;
    EXPECT_EQ(got->json, row.answer) << row.cmd;
  }
}

// The window service answers false for unknown, and that is reported as not found.
TEST(Dispatch, UnknownCommandOfAKnownServiceIsNotFound) {
  Bench b;
  b.gate.allowed["plugin:window|unknown"] = {};
  auto got = b.send(request("plugin:window|unknown"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->json, "Command unknown not found");
}

TEST(Dispatch, WrongOrMissingKeyIsDroppedWithoutAnAnswer) {
  for (const std::string key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0"}) {
    Bench b;
    auto r = request("plugin:window|close");
    r.invokeKey = key;
    EXPECT_FALSE(b.send(r)) << key;
    // The gate is never asked, so the key is checked before any gate query, and exactly one log
    // line records the drop.
    EXPECT_TRUE(b.gate.asked.empty());
    EXPECT_EQ(b.log.lines(), std::vector<std::string>{"dropped a command with a wrong invoke key"}) << key;
  }
}

// Each row is refused with the ACL text: a remote origin, a host that only begins with localhost,
// a text that is not a URL, or a window other than main.
TEST(Dispatch, RemoteOriginsAndOtherWindowsAreRefused) {
  struct Row {
    std::string origin;
    std::string window;
  };
  const Row rows[] = {{"http://evil.example", "main"}, {"tavrin://localhost.evil", "main"},
                      {"tavrin://localhost", "other"}, {"not a url", "main"}};
  for (const auto& row : rows) {
    Bench b;
    std::optional<Answer> got;
    b.dispatcher.dispatch(request("plugin:window|close", Json::object(), row.origin),
                          Caller{row.window, row.window, b.page.link}, [&](Answer a) { got = a; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->json, "Command plugin:window|close not allowed by ACL") << row.origin << " " << row.window;
  }
}

TEST(Dispatch, ScopeIdsOfTheGrantsReachTheService) {
  Bench b;
  auto shell = std::make_unique<RecordingService>("shell");
  auto* raw = shell.get();
  b.plugins.add(std::move(shell));
  ASSERT_TRUE(b.send(request("plugin:shell|execute")));
  ASSERT_TRUE(raw->last);
  // The scope ids the gate returned for execute reach the service's Invocation unchanged.
  EXPECT_EQ(raw->last->scopeIds, std::vector<std::uint64_t>{2});
  EXPECT_EQ(raw->last->windowLabel, "main");
}

// With appChecked set, greet must pass the gate like a plugin command; the table lacks it, so it
// is refused.
TEST(Dispatch, AppCommandsAreCheckedOnlyWhenTheManifestDeclaresThem) {
  Bench b;
  b.gate.appChecked = true;
  auto got = b.send(request("greet", {{"name", "x"}}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->json, "Command greet not allowed by ACL");
}

// Header names are looked up in lower case. A missing header, a non-numeric id, an empty id and an
// unknown id each give their own error text.
TEST(Dispatch, ChannelFetchSkipsTheGateAndAnswersItsErrors) {
  struct Row {
    std::map<std::string, std::string> headers;
    std::string error;
  };
  const Row rows[] = {{{}, "missing channel id header"},
                      {{{"tavrin-channel-id", "x1"}}, "invalid channel ID"},
                      {{{"tavrin-channel-id", ""}}, "invalid channel ID"},
                      {{{"tavrin-channel-id", "42"}}, "data not found"}};
  for (const auto& row : rows) {
    Bench b;
    auto r = request("plugin:channel|fetch");
    r.headers = row.headers;
    auto got = b.send(r);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->json, row.error);
    // The fetch never asks the gate.
    EXPECT_TRUE(b.gate.asked.empty());
  }
}

// A stored entry is handed out by the first fetch and is gone for the second.
TEST(Dispatch, ChannelFetchTakesTheStoredMessageOnce) {
  Bench b;
  const auto id = b.page.link->store().put(Answer::raw({1, 2, 3}));
  auto r = request("plugin:channel|fetch");
  r.headers["tavrin-channel-id"] = std::to_string(id);
  auto first = b.send(r);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, Answer::Kind::Raw);
  EXPECT_EQ(first->bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(b.send(r)->json, "data not found");
}

// Silent claims the command but never responds, yet the request still gets an error answer instead
// of none.
TEST(Dispatch, AnUnansweredCommandFailsInsteadOfHanging) {
  class Silent final : public Service {
   public:
    std::string name() const override { return "window"; }
    Expected<void> init(ServiceHost&, const Json&) override { return {}; }
    bool handle(Invocation&) override { return true; }
  };
  Bench b;
  b.plugins.add(std::make_unique<Silent>());
  auto got = b.send(request("plugin:window|close"));
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->isError());
}

// Only the exact lower-case plugin: prefix marks a plugin command. The name splits at the first
// bar, so plugin:a|b|c gives command b|c, and with no bar the command is empty.
TEST(CommandName, Splits) {
  struct Row {
    std::string cmd;
    bool plugin;
    std::string service, command;
  };
  const Row rows[] = {{"plugin:sql|select", true, "sql", "select"},
                      {"plugin:sql", true, "sql", ""},
                      {"plugin:a|b|c", true, "a", "b|c"},
                      {"greet", false, "", ""},
                      {"Plugin:sql|x", false, "", ""}};
  for (const auto& row : rows) {
    auto n = splitCommand(row.cmd);
    EXPECT_EQ(n.isPlugin, row.plugin) << row.cmd;
    EXPECT_EQ(n.service, row.service) << row.cmd;
    EXPECT_EQ(n.command, row.command) << row.cmd;
  }
}

}  // namespace
}  // namespace tavrin
