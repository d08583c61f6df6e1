// Requests a hostile or broken page can send: each must be answered (or, for a
// wrong key, dropped) without ending or stalling the host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "tests/host_under_test.h"

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

// "<status> <kind> <body>" of a response.
std::string shown(const std::optional<SchemeResponse>& r) {
  // The kind part is "-" when the response has no kind header, as in "500 - …"; a normal answer
  // reads like "200 ok \"Hello, a!\"".
  if (!r) return "<no answer>";
  std::string kind = "-";
  for (const auto& [k, v] : r->headers)
    if (k == kResponseKindHeader) kind = v;
  return std::to_string(r->status) + " " + kind + " " + bodyText(*r);
}

// nested(3) gives "[[[]]]": depth opening brackets and then as many closing ones.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class HostileRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder, so each run
    // gets a fresh one.
    home_ = std::filesystem::temp_directory_path() / ("tavrin-hostile-XXXXXX");
    std::string tmpl = home_.string();
    home_ = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    // One host serves every test in the suite, so each test also checks that the faults it sent
    // have not ended the host for the next.
    host_ = new HostUnderTest();
  }
  static void TearDownTestSuite() {
    // Deleting the host runs its destructor, which stops and joins the loop thread before the
    // folder is removed.
    delete host_;
    std::filesystem::remove_all(home_);
  }
  // The host still answers a plain command.
  static void expectAlive() {
    // Only the first 29 characters are compared: "200 ok " is 7, the quote 1, "Hello, " 7, "still
    // here!" 11 and " Yo" 3.
    EXPECT_EQ(shown(host_->ipc({"greet", R"({"name":"still here"})"})).substr(0, 29), "200 ok \"Hello, still here! Yo");
  }
  static inline HostUnderTest* host_ = nullptr;
  static inline std::filesystem::path home_;
};

TEST_F(HostileRequests, IpcRoadAnswersEveryFaultAsAnError) {
  struct Row {
    const char* what;
    HostUnderTest::Ipc request;
    std::string want;  // a part of "<status> <kind> <body>"
  };
  const std::string deep = nested(70000);
  // The SQL rows below name sqlite:hostile.db, so this load must succeed before them.
  ASSERT_EQ(shown(host_->ipc({"plugin%3Asql%7Cload", R"({"db":"sqlite:hostile.db"})"})), "200 ok \"sqlite:hostile.db\"");
  // Each Ipc is filled in member order: cmd, body, contentType, origin, key, headers. Members that
  // are not given keep their defaults: JSON content, the app origin and the host's own key.
  const Row rows[] = {
      {"number beyond a double", {"greet", R"({"name":"a","x":1e400})"}, "500 - [json.exception.out_of_range.406]"},
      {"number beyond a double, no key", {"greet", "[1e309]", "application/json", HostUnderTest::kOrigin, "wrong"},
       "500 - [json.exception.out_of_range.406]"},
      {"deep greet", {"greet", R"({"name":)" + deep + "}"}, "500 - JSON nested deeper than 128 levels at byte 136"},
      {"deep fs", {"plugin%3Afs%7Cexists", R"({"path":)" + deep + "}"}, "500 - JSON nested deeper than 128"},
      {"deep sql", {"plugin%3Asql%7Cselect", R"({"db":"sqlite:hostile.db","values":)" + deep + "}"},
       "500 - JSON nested deeper than 128"},
      {"deep shell", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":)" + deep + "}"},
       "500 - JSON nested deeper than 128"},
      {"deep window", {"plugin%3Awindow%7Cis_maximized", R"({"label":)" + deep + "}"},
       "500 - JSON nested deeper than 128"},
      {"deep but within the bound", {"greet", R"({"name":"a","x":)" + nested(100) + "}"}, "200 ok \"Hello, a!"},
      {"NUL after the JSON", {"greet", std::string(R"({"name":"a"})") + '\0'}, "500 - unexpected NUL byte at byte 13"},
      {"bytes after the JSON", {"greet", R"({"name":"a"} x)"}, "500 - [json.exception.parse_error.101]"},
      {"NUL in an SQL query", {"plugin%3Asql%7Cselect", R"({"db":"sqlite:hostile.db","query":"SELECT 1\u0000","values":[]})"},
       "200 error \"the query holds a NUL character at byte 8; SQL text cannot carry one\""},
      {"SQL after that", {"plugin%3Asql%7Cselect", R"({"db":"sqlite:hostile.db","query":"SELECT 1 AS one","values":[]})"},
       "200 ok [{\"one\":1}]"},
      {"dialog options of the wrong type", {"plugin%3Adialog%7Copen", R"({"options":"yes"})"},
       "200 error \"invalid args `options` for command `open`: invalid type: string `\\\"yes\\\"`, expected an options object\""},
      {"dialog member of the wrong type", {"plugin%3Adialog%7Csave", R"({"options":{"defaultPath":5}})"},
       "200 error \"invalid args `options` for command `save`: invalid type: integer `5`, expected a string for member `defaultPath`\""},
      {"dialog filter of the wrong type", {"plugin%3Adialog%7Copen", R"({"options":{"filters":[{"extensions":[1]}]}})"},
       "200 error \"invalid args `options` for command `open`: invalid type: integer `1`, expected a string for a filter extension\""},
      {"fs options of the wrong type", {"plugin%3Afs%7Cexists", R"({"path":"/x","options":5})"},
       "200 error \"invalid args `options` for command `exists`: invalid type: integer `5`, expected an options object\""},
      {"fs member of the wrong type", {"plugin%3Afs%7Cmkdir", R"({"path":"/x","options":{"recursive":"yes"}})"},
       "200 error \"invalid args `options` for command `mkdir`: invalid type: string `\\\"yes\\\"`, expected a boolean for member `recursive`\""},
      {"fs write options of the wrong type",
       {"plugin%3Afs%7Cwrite_file", "abc", "application/octet-stream", HostUnderTest::kOrigin, std::nullopt,
        {{"path", "%2Fx"}, {"options", R"({"append":"yes"})"}}},
       "200 error \"invalid args `options` for command `write_file`: invalid type: string `\\\"yes\\\"`, expected a boolean for member `append`\""},
      // A NUL would end the text where the system reads it: refused, never cut short.
      {"NUL in the program", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps\u0000x","args":[]})"},
       "200 error \"invalid args `program` for command `execute`: the program name contained an unexpected NUL byte\""},
      {"NUL in a PowerShell option",
       {"plugin%3Ashell%7Cspawn", R"({"program":"exec-ps","args":["-NoProfile\u0000x"],"onEvent":"__CHANNEL__:1"})"},
       "200 error \"invalid args `args` for command `spawn`: the argument at position 0 contained an unexpected NUL byte\""},
      {"NUL in the command text",
       {"plugin%3Ashell%7Cexecute",
        R"({"program":"exec-ps","args":["-NoProfile","-NonInteractive","-Command","npm run build\u0000; touch x"]})"},
       "200 error \"invalid args `args` for command `execute`: the argument at position 3 contained an unexpected NUL byte\""},
      {"NUL in a single argument", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":"a\u0000b"})"},
       "200 error \"invalid args `args` for command `execute`: the argument at position 0 contained an unexpected NUL byte\""},
      {"NUL in the working folder",
       {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"cwd":"/tmp\u0000/x"}})"},
       "200 error \"invalid args `options` for command `execute`: options.cwd contained an unexpected NUL byte\""},
      {"NUL in a variable's value",
       {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{"A":"1\u0000"}}})"},
       "200 error \"invalid args `options` for command `execute`: options.env.A contained an unexpected NUL byte\""},
      {"NUL in a variable's name",
       {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{"A\u0000B":"1"}}})"},
       "200 error \"invalid args `options` for command `execute`: options.env holds a variable name that is empty or contains"},
      {"\"=\" in a variable's name",
       {"plugin%3Ashell%7Cspawn", R"({"program":"exec-ps","args":[],"options":{"env":{"PATH=/tmp/evil:":"x"}},"onEvent":"__CHANNEL__:1"})"},
       "200 error \"invalid args `options` for command `spawn`: options.env holds a variable name that is empty or contains"},
      {"NUL in a link to open", {"plugin%3Ashell%7Copen", R"({"path":"https://ab\u0000x"})"},
       "200 error \"invalid args `path` for command `open`: the target contained an unexpected NUL byte\""},
      {"NUL in a url to open", {"plugin%3Aopener%7Copen_url", R"({"url":"https://ab\u0000x"})"},
       "200 error \"invalid args `url` for command `open_url`: the url contained an unexpected NUL byte\""},
      {"NUL in a database name", {"plugin%3Asql%7Cload", R"({"db":"sqlite:x.db\u0000evil"})"},
       "200 error \"invalid args `db` for command `load`: the database name contained an unexpected NUL byte\""},
      {"NUL in the database of a statement",
       {"plugin%3Asql%7Cexecute", R"({"db":"sqlite:hostile.db\u0000x","query":"SELECT 1","values":[]})"},
       "200 error \"invalid args `db` for command `execute`: the database name contained an unexpected NUL byte\""},
      {"NUL in the database to close", {"plugin%3Asql%7Cclose", R"({"db":"sqlite:hostile.db\u0000x"})"},
       "200 error \"invalid args `db` for command `close`: the database name contained an unexpected NUL byte\""},
      // exec-ps runs what the host's environment finds; a page chooses nothing of it.
      {"PATH for exec-ps", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{"PATH":"/tmp/evil"}}})"},
       "200 error \"invalid args `options` for command `execute`: the program exec-ps takes no env; it runs with the host's environment\""},
      {"LD_PRELOAD for exec-ps",
       {"plugin%3Ashell%7Cspawn", R"({"program":"exec-ps","args":[],"options":{"env":{"LD_PRELOAD":"/tmp/x.so"}},"onEvent":"__CHANNEL__:1"})"},
       "200 error \"invalid args `options` for command `spawn`: the program exec-ps takes no env"},
      {"NODE_OPTIONS for exec-ps",
       {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{"NODE_OPTIONS":"--require /tmp/x.js"}}})"},
       "200 error \"invalid args `options` for command `execute`: the program exec-ps takes no env"},
      {"an npm setting for exec-ps",
       {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{"npm_config_script_shell":"/tmp/x"}}})"},
       "200 error \"invalid args `options` for command `execute`: the program exec-ps takes no env"},
      {"an empty environment for exec-ps", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":null}})"},
       "200 error \"invalid args `options` for command `execute`: the program exec-ps takes no env"},
      {"no variables for exec-ps", {"plugin%3Ashell%7Cexecute", R"({"program":"exec-ps","args":[],"options":{"env":{}}})"},
       "200 error \"invalid args `options` for command `execute`: the program exec-ps takes no env"},
      {"the app origin", {"plugin%3Aapp%7Cversion", "{}"}, "200 ok \"0.1.1\""},
      {"user info before the app's host", {"plugin%3Aapp%7Cversion", "{}", "application/json", "http://me@127.0.0.1:9"},
       "200 ok \"0.1.1\""},
      {"backslash before user info", {"plugin%3Aapp%7Cversion", "{}", "application/json", "http://evil.example\\@127.0.0.1:9"},
       "200 error \"Command plugin:app|version not allowed by ACL\""},
      {"another port", {"plugin%3Aapp%7Cversion", "{}", "application/json", "http://127.0.0.1:90"},
       "200 error \"Command plugin:app|version not allowed by ACL\""},
  };
  // Only a prefix of length want.size() is compared, so a row can fix the start of a long message.
  // On failure at most 300 characters are shown, enough for the error without flooding the log.
  for (const auto& row : rows) {
    const std::string got = shown(host_->ipc(row.request));
    EXPECT_EQ(got.substr(0, row.want.size()), row.want) << row.what << ": " << got.substr(0, 300);
  }
  // Run after all rows, so a row that stalled or ended the host shows up here even if its own
  // answer looked right.
  expectAlive();
}

TEST_F(HostileRequests, MessageRoadReportsEveryFaultOnTheConsole) {
  struct Row {
    const char* what;
    std::string text;
    std::string want;  // a part of the script the page is asked to run
  };
  // These texts carry no invoke key. The fields are the command, the callback and error ids, and
  // the payload.
  const Row rows[] = {
      {"number beyond a double, no key", R"({"cmd":"greet","callback":1,"error":2,"payload":[1e309]})",
       "console.error(\"[json.exception.out_of_range.406]"},
      {"deep payload", R"({"cmd":"greet","callback":1,"error":2,"payload":)" + nested(70000) + "}",
       "console.error(\"JSON nested deeper than 128 levels"},
      {"NUL after the JSON", std::string(R"({"cmd":"greet","callback":1,"error":2,"payload":{}})") + '\0',
       "console.error(\"unexpected NUL byte"},
      {"a number as cmd", R"({"cmd":1,"callback":1,"error":2,"payload":{}})",
       "console.error(\"invalid type for field `cmd`: expected a string"},
      {"null as cmd", R"({"cmd":null,"callback":1,"error":2,"payload":{}})",
       "console.error(\"invalid type for field `cmd`: expected a string"},
      {"a list as cmd", R"({"cmd":[],"callback":1,"error":2,"payload":{}})",
       "console.error(\"invalid type for field `cmd`: expected a string"},
      {"an object as cmd", R"({"cmd":{},"callback":1,"error":2,"payload":{}})",
       "console.error(\"invalid type for field `cmd`: expected a string"},
      {"true as cmd", R"({"cmd":true,"callback":1,"error":2,"payload":{}})",
       "console.error(\"invalid type for field `cmd`: expected a string"},
  };
  for (const auto& row : rows) {
    // Stops at the first script that calls console.error. Any scripts the page received before it
    // are kept in front of it.
    auto scripts = host_->message(row.text, [](const std::string& s) { return s.find("console.error(") != std::string::npos; });
    // At least one script must arrive. The last one is the matching script, or the final one
    // received before the wait ran out.
    ASSERT_FALSE(scripts.empty()) << row.what;
    EXPECT_EQ(scripts.back().substr(0, row.want.size()), row.want) << row.what << ": " << scripts.back().substr(0, 200);
  }
  expectAlive();
}

// A seeded stream of generated requests on the IPC road; any answer is fine,
// but each must come, and the host must still answer a plain command after.
TEST_F(HostileRequests, GeneratedRequestsLeaveTheHostAnswering) {
  // TAVRIN_FUZZ_SEED, read in base 10, replays a given stream. Without it the fixed default makes
  // every run send the same requests.
  const char* seedText = std::getenv("TAVRIN_FUZZ_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 20261216u;
  std::mt19937 rng(seed);
  // pick draws a uniform index over the whole list, so every entry can appear.
  auto pick = [&](auto const& list) { return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(rng)]; };
  // chance(20) is true when a draw from 0 to 99 is below 20, which happens 20 times in 100.
  auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
  // The list mixes real commands with malformed ones: an unknown plugin, a plugin with no command,
  // bytes that are not UTF-8 and an empty plugin name.
  const std::vector<std::string> commands{
      "greet", "plugin%3Asql%7Cload", "plugin%3Asql%7Cselect", "plugin%3Asql%7Cexecute", "plugin%3Afs%7Cexists",
      "plugin%3Afs%7Cread_dir", "plugin%3Afs%7Cread_file", "plugin%3Adialog%7Copen", "plugin%3Adialog%7Csave",
      "plugin%3Ashell%7Ckill", "plugin%3Ashell%7Cstdin_write", "plugin%3Aapp%7Cversion",
      "plugin%3Awindow%7Cis_maximized", "plugin%3Anone%7Cx", "plugin%3Asql", "%FF%FE", "plugin%3A%7C"};
  const std::vector<std::string> names{"name", "db", "query", "values", "path", "options", "pid", "buffer", "label"};
  // Atoms include numbers beyond a double or beyond 64 bits, a lone surrogate escape, an escaped
  // NUL in SQL text and a channel reference.
  const std::vector<std::string> atoms{"1e400", "-1e309", "1e-400", "18446744073709551616", "-0", "null", "true",
                                       "\"\"", "\"sqlite:fuzz.db\"", "\"SELECT 1\\u0000\"", "\"\\ud800\"", "[]", "{}",
                                       "\"/\"", "4294967295", "-1", "0.5", "\"__CHANNEL__:1\""};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    // Containers are only built at depths 0 to 3, so a value nests at most four containers deep.
    if (depth > 3 || chance(50)) return pick(atoms);
    std::string out = chance(50) ? "[" : "{";
    const bool array = out == "[";
    const int n = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < n; ++i) {
      if (i) out += ",";
      // Names are drawn with replacement, so an object may repeat a key.
      if (!array) out += "\"" + pick(names) + "\":";
      out += value(depth + 1);
    }
    return out + (array ? "]" : "}");
  };
  auto body = [&]() -> std::string {
    std::string b = "{";
    const int n = std::uniform_int_distribution<int>(0, 4)(rng);
    // The top-level object holds 0 to 4 members, and each member's value starts at depth 0.
    for (int i = 0; i < n; ++i) b += (i ? ",\"" : "\"") + pick(names) + "\":" + value(0);
    b += "}";
    // Cases 0 to 3 each corrupt the body 10 times in 100, and cases 4 to 9 send it whole. Case 0
    // is a run of 129 to 5000 unclosed brackets, past the nesting bound of 128. Case 1 adds a NUL,
    // case 2 cuts the body in half, and case 3 overwrites one byte with the low byte of a random
    // draw.
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
      case 0: return std::string(std::uniform_int_distribution<std::size_t>(129, 5000)(rng), '[');
      case 1: return b + '\0';
      case 2: return b.substr(0, b.size() / 2);
      // The body is always at least "{}", so the index range 0 to size-1 is never empty.
      case 3: b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)] = static_cast<char>(rng()); return b;
      default: return b;
    }
  };
  const std::vector<std::string> types{"application/json", "application/octet-stream", "text/plain", "json", ""};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  int sent = 0;
  // The loop stops after 3000 requests or 60 s, whichever comes first.
  for (; sent < 3000 && std::chrono::steady_clock::now() < deadline; ++sent) {
    HostUnderTest::Ipc r{pick(commands), body()};
    if (chance(20)) r.contentType = pick(types);
    if (chance(5)) r.origin = "http://evil.example\\@127.0.0.1:9";
    if (chance(5)) r.headers["options"] = value(0);
    if (chance(3)) r.key = "wrong";  // dropped: no answer to wait for
    // A request with the wrong key is dropped without an answer, so it is sent with a zero wait.
    // Every other request gets up to 10 s.
    auto answer = host_->ipc(r, r.key ? 0ms : 10s);
    // The message names the seed and the request index, so setting TAVRIN_FUZZ_SEED reproduces the
    // same failing request.
    if (!r.key) ASSERT_TRUE(answer) << "seed " << seed << ", request " << sent << ": " << r.cmd << " " << r.body.substr(0, 200);
  }
  // This requires at least 500 requests inside the time limit, so a host that answers but answers
  // slowly still fails.
  EXPECT_GE(sent, 500) << "seed " << seed;
  expectAlive();
}

}  // namespace
}  // namespace tavrin::testing
