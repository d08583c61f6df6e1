/*
 * Gtest cases that drive the sql, fs, dialog, window, app, shell and opener services through a
 * FakeServiceHost and compare each answer, rendered by shown, to the exact expected text. Each
 * test gets its own directory under the system temp folder, which also becomes XDG_CONFIG_HOME so
 * that config-relative files land inside it. Platform side effects are checked through the host's
 * call log: callsTo filters it by backend, and windowOps and opened turn entries into short
 * strings. Most tests run a table of steps in order, so later steps rely on state left by earlier
 * ones.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/fake_service_host.h"
#include "fs/fs_scope.h"
#include "plugin_services.h"

namespace tavrin {
namespace {
namespace fs = std::filesystem;

// Raw answers show their bytes as text. Errors get an "error: " prefix plus their bare text when
// the error is a JSON string, and every other value is dumped. Example: a successful string x
// shows as "x" with its quotes, while an error string x shows as error: x.
std::string shown(const Answer& a) {
  if (a.kind == Answer::Kind::Raw) return std::string(a.bytes.begin(), a.bytes.end());
  return (a.isError() ? "error: " : "") + (a.json.is_string() && a.isError() ? a.json.get<std::string>() : a.json.dump());
}

// What one backend was asked, in order.
std::vector<Json> callsTo(FakeServiceHost& host, const std::string& backend) {
  std::vector<Json> out;
  // Keeps entries whose backend field equals the name, in logged order.
  for (const Json& call : host.calls().calls())
    if (call["backend"] == backend) out.push_back(call);
  return out;
}

// The operations asked of one window: "op" or "op value".
std::vector<std::string> windowOps(FakeServiceHost& host, const std::string& label) {
  std::vector<std::string> out;
  for (const Json& call : callsTo(host, "window"))
    if (call["label"] == label) out.push_back(call["op"].get<std::string>() + (call.contains("value") ? " " + call["value"].dump() : ""));
  return out;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps tests and concurrent runs from sharing a directory, and
    // remove_all clears anything already there.
    root_ = fs::temp_directory_path() / ("tavrin-services-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // init gets the host and a null second argument; a failed init is reported but the service is
  // still returned, so the following steps fail on their own.
  std::unique_ptr<Service> started(std::unique_ptr<Service> service) {
    auto initialised = service->init(host_, nullptr);
    EXPECT_TRUE(initialised) << initialised.error();
    return service;
  }
  // Shorthand for calls whose payload is JSON arguments, with no headers and no page link.
  std::string call(Service& s, const std::string& cmd, Json args) { return shown(host_.call(s, cmd, std::move(args))); }

  fs::path root_;
  FakeServiceHost host_;
};

TEST_F(ServicesTest, SqlThroughTheBridge) {
  auto sql = started(makeSqlService());
  const Json db = "sqlite:tavrin.db";
  struct Step {
    const char* cmd;
    Json args;
    std::string want;
  };
  // Order matters: load is repeated to show it answers the same for one URL, the table exists
  // before the insert, and close comes after every use, so the last select finds the database
  // unloaded. The inserted port 19010 comes back as the integer 19010.
  const Step steps[] = {
      {"plugin:sql|load", {{"db", db}}, "\"sqlite:tavrin.db\""},
      {"plugin:sql|load", {{"db", db}}, "\"sqlite:tavrin.db\""},
      {"plugin:sql|execute", {{"db", db}, {"query", "CREATE TABLE devices (ip TEXT PRIMARY KEY, port INTEGER)"}, {"values", Json::array()}}, "[0,0]"},
      {"plugin:sql|execute", {{"db", db}, {"query", "INSERT INTO devices VALUES (?, ?)"}, {"values", {"127.0.0.5", 19010}}}, "[1,1]"},
      {"plugin:sql|select", {{"db", db}, {"query", "SELECT * FROM devices"}, {"values", Json::array()}}, R"([{"ip":"127.0.0.5","port":19010}])"},
      {"plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}}, "error: invalid args `values` for command `select`: command select missing required key values"},
      {"plugin:sql|execute", {{"db", db}, {"query", "SELECT 1"}, {"values", "x"}}, "error: invalid args `values` for command `execute`: invalid type: string `\"x\"`, expected a sequence"},
      {"plugin:sql|execute", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}, {"values", Json::array()}}, "error: database sqlite:other.db not loaded"},
      {"plugin:sql|load", {{"db", "mysql:x"}}, "error: invalid connection url: mysql:x"},
      {"plugin:sql|close", {{"db", db}}, "true"},
      {"plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}, {"values", Json::array()}}, "error: database sqlite:tavrin.db not loaded"},
  };
  for (const auto& s : steps) EXPECT_EQ(call(*sql, s.cmd, s.args), s.want) << s.cmd << " " << s.args.dump();
  // The relative sqlite: path lands in the config directory, inside the folder named by the app
  // identifier.
  EXPECT_TRUE(fs::exists(root_ / "config" / host_.context().config.identifier / "tavrin.db"));

  // After a fresh load, onExit must drop the database, so the select that follows fails as if it
  // had been closed.
  ASSERT_EQ(call(*sql, "plugin:sql|load", {{"db", db}}), "\"sqlite:tavrin.db\"");
  sql->onExit();
  EXPECT_EQ(call(*sql, "plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}, {"values", Json::array()}}),
            "error: database sqlite:tavrin.db not loaded");
}

TEST_F(ServicesTest, FilesThroughTheBridge) {
  auto scope = makeFileScope();
  auto files = started(makeFsService(scope));
  const std::string dir = root_.string();
  // A path holding a space and Chinese characters, which is percent-encoded byte by byte below.
  const std::string chinese = dir + "/日志 1.txt";
  std::string encoded;
  // Each byte other than ASCII letters, digits, '/', '.' and '-' becomes %XX, so the space becomes
  // %20 and each UTF-8 byte of the name is encoded separately; buf holds the three characters plus
  // the terminator.
  for (unsigned char c : chinese) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    encoded += std::isalnum(c) || c == '/' || c == '.' || c == '-' ? std::string(1, static_cast<char>(c)) : buf;
  }
  const std::string text = "第一行\n第二行";
  // write_text_file takes the text as the raw body and puts path and options in headers; an
  // options value of "undefined" is accepted.
  auto write = host_.call(*files, "plugin:fs|write_text_file", Bytes(text.begin(), text.end()),
                          {{"path", encoded}, {"options", "undefined"}});
  EXPECT_EQ(shown(write), "null");
  auto read = host_.call(*files, "plugin:fs|read_text_file", Json{{"path", "file://" + encoded}});
  EXPECT_EQ(read.kind, Answer::Kind::Raw);
  EXPECT_EQ(shown(read), text);

  struct Step {
    const char* cmd;
    Payload payload;
    std::map<std::string, std::string> headers;
    std::string want;
  };
  const Step steps[] = {
      {"plugin:fs|write_file", Json::array({0x89, 0x50, 0x4E, 0x47}), {{"path", dir + "/a.png"}}, "null"},
      {"plugin:fs|write_file", Json::array({300}), {{"path", dir + "/b.png"}},
       "error: unexpected invoke body: every element must be a whole number from 0 to 255"},
      {"plugin:fs|write_file", Json{{"path", "x"}}, {{"path", dir + "/b.png"}}, "error: unexpected invoke body"},
      {"plugin:fs|write_file", Bytes{1}, {}, "error: missing file path"},
      {"plugin:fs|write_file", Bytes{1}, {{"path", "%FF"}}, "error: path is not a valid UTF-8"},
      {"plugin:fs|write_file", Bytes{1}, {{"path", dir + "/%2E%2E/x"}},
       "error: cannot traverse directory, rewrite the path without the use of `../`"},
      {"plugin:fs|write_text_file", Bytes{'+'}, {{"path", dir + "/a.txt"}, {"options", R"({"append":true})"}}, "null"},
      {"plugin:fs|write_text_file", Bytes{'+'}, {{"path", dir + "/a.txt"}, {"options", R"({"append":true})"}}, "null"},
      {"plugin:fs|read_file", Json{{"path", dir + "/a.txt"}}, {}, "++"},
      {"plugin:fs|read_file", Json{{"path", dir + "/../etc/passwd"}}, {},
       "error: invalid args `path` for command `read_file`: cannot traverse directory, rewrite the path without the use of `../`"},
      {"plugin:fs|read_file", Json{{"path", "file:///tmp/%2e%2e/etc/passwd"}}, {},
       "error: invalid args `path` for command `read_file`: cannot traverse directory, rewrite the path without the use of `../`"},
      {"plugin:fs|read_file", Json::object(), {},
       "error: invalid args `path` for command `read_file`: command read_file missing required key path"},
      {"plugin:fs|mkdir", Json{{"path", dir + "/p/.tavrin"}, {"options", {{"recursive", true}}}}, {}, "null"},
      {"plugin:fs|exists", Json{{"path", dir + "/p/.tavrin"}}, {}, "true"},
      {"plugin:fs|exists", Json{{"path", dir + "/nothing"}}, {}, "false"},
      {"plugin:fs|copy_file", Json{{"fromPath", dir + "/a.png"}, {"toPath", dir + "/p/.tavrin/a.png"}}, {}, "null"},
      {"plugin:fs|copy_file", Json{{"fromPath", dir + "/a.png"}, {"toPath", dir + "/a.png"}}, {},
       "error: failed to copy file from path: " + dir + "/a.png, to path: " + dir +
           "/a.png with error: the source and the target are the same file"},
      {"plugin:fs|read_dir", Json{{"path", dir + "/p"}}, {},
       R"([{"name":".tavrin","isDirectory":true,"isFile":false,"isSymlink":false}])"},
      {"plugin:fs|remove", Json{{"path", dir + "/p"}, {"options", {{"recursive", true}}}}, {}, "null"},
      {"plugin:fs|remove", Json{{"path", dir + "/p"}, {"options", {{"recursive", true}}}}, {},
       "error: failed to get metadata of path: " + dir + "/p with error: No such file or directory (os error 2)"},
      {"plugin:fs|read_file", Json{{"path", "notes.txt"}, {"options", {{"baseDir", 99}}}}, {}, "error: unknown base directory 99"},
      {"plugin:fs|truncate", Json::object(), {}, "error: Command truncate not found"},
  };
  for (const auto& s : steps) EXPECT_EQ(shown(host_.call(*files, s.cmd, s.payload, s.headers)), s.want) << s.cmd;

  // A narrower scope refuses what it does not hold, and a pick widens it.
  scope->setPatterns({dir + "/allowed/**"}, {});
  EXPECT_EQ(call(*files, "plugin:fs|exists", {{"path", dir + "/a.png"}}), "error: forbidden path: " + dir + "/a.png");
  scope->allowPicked(dir + "/a.png", services::files::FsScope::Pick::File);
  EXPECT_EQ(call(*files, "plugin:fs|exists", {{"path", dir + "/a.png"}}), "true");
}

TEST_F(ServicesTest, DialogsAskThePlatformAndWidenTheFileScope) {
  auto scope = makeFileScope();
  // With empty allow and deny patterns nothing is in scope until a dialog pick adds it.
  scope->setPatterns({}, {});
  auto dialog = started(makeDialogService(scope));
  auto& fake = host_.scriptedDialogs();
  const std::string dir = root_.string();

  // The queued pick answers the next open; later dialogs with nothing queued come back as null.
  fake.queue(Json::array({Json::array({dir + "/shot.png"})}));
  EXPECT_EQ(call(*dialog, "plugin:dialog|open",
                 {{"options", {{"multiple", false}, {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}}}}}}),
            "\"" + dir + "/shot.png\"");
  auto requests = callsTo(host_, "dialog");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["op"], "open");
  EXPECT_EQ(requests[0]["filters"][0]["name"], "Images");
  // Each extension becomes a "*.ext" pattern, in the given order.
  EXPECT_EQ(requests[0]["filters"][0]["patterns"], Json({"*.png", "*.jpg"}));
  // Only the picked file enters the scope, not its siblings.
  EXPECT_TRUE(scope->check(dir + "/shot.png").ok());
  EXPECT_FALSE(scope->check(dir + "/other.png").ok());

  EXPECT_EQ(call(*dialog, "plugin:dialog|open", {{"options", Json::object()}}), "null");  // cancelled
  // A request with no filters still carries an "All Files" filter.
  EXPECT_EQ(callsTo(host_, "dialog")[1]["filters"][0]["name"], "All Files");

  fake.queue(Json::array({Json::array({dir + "/p1", dir + "/p2"})}));
  EXPECT_EQ(call(*dialog, "plugin:dialog|open", {{"options", {{"directory", true}, {"multiple", true}}}}),
            Json({dir + "/p1", dir + "/p2"}).dump());
  EXPECT_EQ(callsTo(host_, "dialog")[2]["directory"], true);
  // A picked directory admits its direct children but not deeper paths.
  EXPECT_TRUE(scope->check(dir + "/p1/inside").ok());
  EXPECT_FALSE(scope->check(dir + "/p1/inside/deeper").ok());

  fake.queue(Json::array({Json::array({dir + "/tavrin-logs-1.txt"})}));
  EXPECT_EQ(call(*dialog, "plugin:dialog|save", {{"options", {{"defaultPath", "tavrin-logs-1.txt"}}}}),
            "\"" + dir + "/tavrin-logs-1.txt\"");
  requests = callsTo(host_, "dialog");
  EXPECT_EQ(requests[3]["op"], "save");
  // A bare defaultPath becomes the file name with an empty start folder; the next step passes a
  // directory, which becomes the start folder with an empty file name.
  EXPECT_EQ(requests[3]["fileName"], "tavrin-logs-1.txt");
  EXPECT_EQ(requests[3]["startFolder"], "");

  EXPECT_EQ(call(*dialog, "plugin:dialog|save", {{"options", {{"defaultPath", dir}}}}), "null");
  requests = callsTo(host_, "dialog");
  EXPECT_EQ(requests[4]["startFolder"], dir);
  EXPECT_EQ(requests[4]["fileName"], "");

  EXPECT_EQ(call(*dialog, "plugin:dialog|message", {{"message", "你好"}}), "null");
  // The queued false is the user's answer to the confirm.
  fake.queue(Json::array({false}));
  EXPECT_EQ(call(*dialog, "plugin:dialog|confirm", {{"message", "确定?"}, {"title", "T"}}), "false");
  requests = callsTo(host_, "dialog");
  ASSERT_EQ(requests.size(), 7u);
  // A message without a title records an empty title, and both requests name main as their parent.
  EXPECT_EQ(requests[5], (Json{{"backend", "dialog"}, {"op", "message"}, {"parent", "main"}, {"title", ""}, {"text", "你好"}}));
  EXPECT_EQ(requests[6], (Json{{"backend", "dialog"}, {"op", "confirm"}, {"parent", "main"}, {"title", "T"}, {"text", "确定?"}}));
}

TEST_F(ServicesTest, WindowCommandsReachTheCallingWindow) {
  auto window = started(makeWindowService());
  // main is resizable and fixed is not.
  host_.openWindow("main", true);
  host_.openWindow("fixed", false);
  struct Step {
    const char* cmd;
    Json args;
    std::string want;
  };
  // Steps with no label act on main. The first toggle maximizes and the second unmaximizes, and
  // the toggle on fixed does nothing because that window is not resizable.
  const Step steps[] = {
      {"plugin:window|minimize", {{"label", "main"}}, "null"},
      {"plugin:window|set_always_on_top", {{"label", "main"}, {"value", true}}, "null"},
      {"plugin:window|is_fullscreen", {{"label", "main"}}, "false"},
      {"plugin:window|set_fullscreen", {{"label", "main"}, {"value", true}}, "null"},
      {"plugin:window|is_fullscreen", Json::object(), "true"},
      {"plugin:window|set_fullscreen", {{"label", "main"}}, "error: invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value"},
      {"plugin:window|start_dragging", Json::object(), "null"},
      {"plugin:window|internal_toggle_maximize", Json::object(), "null"},
      {"plugin:window|internal_toggle_maximize", Json::object(), "null"},
      {"plugin:window|internal_toggle_maximize", {{"label", "fixed"}}, "null"},
      {"plugin:window|minimize", {{"label", "nope"}}, "error: window not found"},
      {"plugin:window|close", {{"label", "main"}}, "null"},
      {"plugin:window|maximize", Json::object(), "error: Command maximize not found"},
  };
  for (const auto& s : steps) EXPECT_EQ(call(*window, s.cmd, s.args), s.want) << s.cmd;
  // Each toggle reads isMaximized first. The set_fullscreen step without a value and the unknown
  // label record nothing, and fixed stays empty because its toggle made no call.
  EXPECT_EQ(windowOps(host_, "main"),
            (std::vector<std::string>{"minimize", "setAlwaysOnTop true", "isFullscreen", "setFullscreen true",
                                      "isFullscreen", "startDragging", "isMaximized", "maximize", "isMaximized",
                                      "unmaximize", "close"}));
  EXPECT_TRUE(windowOps(host_, "fixed").empty());

  auto app = started(makeAppService());
  EXPECT_EQ(call(*app, "plugin:app|version", Json::object()), "\"0.1.1\"");
}

// What the launcher was asked to open: "default <target>" or "<program> <target>".
std::vector<std::string> opened(FakeServiceHost& host) {
  std::vector<std::string> out;
  for (const Json& call : callsTo(host, "launcher"))
    out.push_back((call["op"] == "openDefault" ? std::string("default") : call["program"].get<std::string>()) + " " +
                  call["target"].get<std::string>());
  return out;
}

// The scripts a page would run, turned back into the channel messages they carry.
class PageRecorder {
 public:
  // Each script the page would run arrives here. For one holding "{message:", the JSON after those
  // 9 characters and up to the last ",index:" is parsed as a channel message; one holding
  // "end":true marks the end. Waiters are woken either way.
  std::shared_ptr<PageLink> link() {
    return std::make_shared<PageLink>([this](std::string script) {
      std::lock_guard lock(mutex_);
      const auto start = script.find("{message:");
      const auto end = script.rfind(",index:");
      if (start != std::string::npos && end != std::string::npos) {
        messages_.push_back(Json::parse(script.substr(start + 9, end - start - 9)));
      } else if (script.find(R"("end":true)") != std::string::npos) {
        ended_ = true;
      }
      changed_.notify_all();
    });
  }
  std::vector<Json> untilEnd() {
    std::unique_lock lock(mutex_);
    // Waits at most five seconds and then returns whatever has arrived, so a child that never ends
    // fails the size check instead of hanging the test.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return ended_; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> messages_;
  bool ended_ = false;
};

TEST_F(ServicesTest, ShellRunsTheNamedProgramThroughTheStandIn) {
  ShellServiceOptions options;
  options.standInPath = STANDIN_EXE;
  auto shell = started(makeShellService(std::move(options)));
  auto ps = [](const std::string& text) { return Json::array({"-NoProfile", "-NonInteractive", "-Command", text}); };
  // The stand-in runs only npm, apk-packer and Start-Process forms: a fake npm first on PATH.
  fs::create_directories(root_ / "bin");
  // The fake npm prints two lines for "run" and otherwise echoes each argument followed by '|',
  // which shows how the arguments were split and quoted.
  std::ofstream(root_ / "bin" / "npm") << "#!/bin/sh\nif [ \"$1\" = run ]; then printf 'one\\ntwo\\n'; "
                                          "else printf '%s|' \"$@\"; fi\n";
  fs::permissions(root_ / "bin" / "npm", fs::perms::owner_all);
  // The fake bin goes first on PATH; RestorePath's destructor puts the old value back when the
  // test body exits, including after a failed ASSERT.
  const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", ((root_ / "bin").string() + ":" + oldPath).c_str(), 1);
  struct RestorePath {
    std::string path;
    ~RestorePath() { ::setenv("PATH", path.c_str(), 1); }
  } restore{oldPath};

  // Single-quoted arguments holding a doubled quote, $HOME and Chinese text each reach npm as one
  // argument, with '' turned into ' and $HOME left unexpanded.
  EXPECT_EQ(call(*shell, "plugin:shell|execute",
                 {{"program", "exec-ps"},
                  {"args", ps("npm install '@tavrin/tavrin_sdk@>=1.0 <2' '--registry=http://127.0.0.1:9/it''s/$HOME/中文/'")},
                  {"options", Json::object()}}),
            R"({"code":0,"signal":null,"stdout":"install|@tavrin/tavrin_sdk@>=1.0 <2|--registry=http://127.0.0.1:9/it's/$HOME/中文/|","stderr":""})");
  const auto refused = call(*shell, "plugin:shell|execute",
                            {{"program", "exec-ps"}, {"args", ps("printf x; id")}, {"options", {{"cwd", root_.string()}}}});
  EXPECT_NE(refused.find(R"("code":1)"), std::string::npos) << refused;
  EXPECT_NE(refused.find("拒绝执行"), std::string::npos) << refused;
  EXPECT_EQ(call(*shell, "plugin:shell|execute", {{"program", "sh"}, {"args", Json::array({"-c", "id"})}}),
            "error: program not allowed on the configured shell scope: sh");
  struct Refusal {
    Json args;
    std::string want;
  };
  // The program scope is checked before the options, so sh with a bad encoding is refused for its
  // program, not for the encoding.
  const Refusal refusals[] = {
      {{{"program", "exec-ps"}, {"options", {{"encoding", "klingon"}}}}, "error: unknown encoding klingon"},
      {{{"program", "sh"}, {"options", {{"encoding", "klingon"}}}},
       "error: program not allowed on the configured shell scope: sh"},
      {{{"program", "exec-ps"}, {"options", {{"cwd", 5}}}},
       "error: invalid args `options` for command `execute`: options.cwd must be a string"},
  };
  for (const auto& r : refusals) EXPECT_EQ(call(*shell, "plugin:shell|execute", r.args), r.want) << r.args.dump();

  PageRecorder page;
  const auto channelId = "__CHANNEL__:77";
  // spawn answers with an integer right away; output then arrives as channel messages through the
  // page link, ending with Terminated.
  auto spawned = host_.call(*shell, "plugin:shell|spawn",
                            Json{{"program", "exec-ps"}, {"args", ps("npm run build")}, {"options", Json::object()},
                                 {"onEvent", channelId}},
                            {}, page.link());
  ASSERT_FALSE(spawned.isError()) << shown(spawned);
  EXPECT_TRUE(spawned.json.is_number_integer());
  auto events = page.untilEnd();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].dump(), R"({"event":"Stdout","payload":"one\n"})");
  EXPECT_EQ(events[1].dump(), R"({"event":"Stdout","payload":"two\n"})");
  EXPECT_EQ(events[2].dump(), R"({"event":"Terminated","payload":{"code":0,"signal":null}})");
  EXPECT_EQ(call(*shell, "plugin:shell|spawn", {{"program", "exec-ps"}, {"onEvent", "nope"}}),
            "error: invalid args `onEvent` for command `spawn`: invalid channel value `nope`, expected a string in the `__CHANNEL__:ID` format");
  // Killing a pid that matches no child answers null, not an error.
  EXPECT_EQ(call(*shell, "plugin:shell|kill", {{"cmd", "killChild"}, {"pid", 999999}}), "null");

  struct Open {
    Json args;
    std::string want;
  };
  const Open opens[] = {
      {{{"path", "https://ab"}}, "null"},
      {{{"path", "https://a"}},
       "error: Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"},
      {{{"path", "ftp://x"}},
       "error: Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+"},
      {{{"path", "mailto:me@x"}, {"with", "xdg-open"}}, "null"},
      {{{"path", "https://ab"}, {"with", "sh"}}, "error: unknown program sh"},
  };
  for (const auto& o : opens) EXPECT_EQ(call(*shell, "plugin:shell|open", o.args), o.want) << o.args.dump();
  // Only the opens that passed reach the launcher, and "with" is recorded as the program.
  EXPECT_EQ(opened(host_), (std::vector<std::string>{"default https://ab", "xdg-open mailto:me@x"}));
}

TEST_F(ServicesTest, OpenerOpensOnlyItsScope) {
  auto opener = started(makeOpenerService());
  // https and tel URLs are allowed while ftp and file are refused, and only the two allowed ones
  // reach the launcher.
  EXPECT_EQ(call(*opener, "plugin:opener|open_url", {{"url", "https://example.com/a?b"}}), "null");
  EXPECT_EQ(call(*opener, "plugin:opener|open_url", {{"url", "tel:10086"}}), "null");
  EXPECT_EQ(call(*opener, "plugin:opener|open_url", {{"url", "ftp://x"}}), "error: Not allowed to open url ftp://x");
  EXPECT_EQ(call(*opener, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
            "error: Not allowed to open url file:///etc/passwd");
  EXPECT_EQ(opened(host_), (std::vector<std::string>{"default https://example.com/a?b", "default tel:10086"}));
}

}  // namespace
}  // namespace tavrin
