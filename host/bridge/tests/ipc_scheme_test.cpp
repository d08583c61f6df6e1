/*
 * Tests of the tavrin-ipc scheme. parseIpcRequest reads the command from the URI path, the payload
 * from the body according to its content type, and the key, origin and callback ids from headers.
 * IpcSchemeHandler turns requests into status, header and body responses, and ipcResponse encodes
 * answers. goodRequest builds a valid POST that each case changes in one way.
 */
#include "bridge/ipc_scheme.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "log/recording_logger.h"

namespace tavrin {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";

SchemeRequest goodRequest() {
  SchemeRequest r;
  r.method = "POST";
  // The command sits percent-encoded in the path, with its colon and bar escaped.
  r.uri = "tavrin-ipc://localhost/plugin%3Awindow%7Cclose";
  r.headers = {{"content-type", "application/json"},
               {"tavrin-invoke-key", kKey},
               {"origin", "tavrin://localhost"},
               {"tavrin-callback", "12"},
               {"tavrin-error", "13"}};
  const std::string body = R"({"label":"main"})";
  r.body.assign(body.begin(), body.end());
  return r;
}

std::string bodyText(const SchemeResponse& r) { return std::string(r.body.begin(), r.body.end()); }

std::string headerOf(const SchemeResponse& r, const std::string& name) {
  for (auto& [k, v] : r.headers)
    if (k == name) return v;
  // Marks a header that is absent, so a comparison with a real value fails.
  return "<none>";
}

// Each row changes one thing about a good request. The parse error text is then also the body of
// the handler's 500 answer.
TEST(IpcRequest, MalformedRequestsAnswer500WithTheFirstFault) {
  struct Row {
    std::string what;
    std::function<void(SchemeRequest&)> change;
    std::string text;
  };
  // A byte string used where a header value must be text.
  const std::string bad = "\xff\xfe";
  // Callback ids must be unsigned and fit 32 bits, so 4294967296 and -1 are refused like
  // non-digits. An empty error header is not a number. text/plain is a known type that is not
  // implemented, unlike the unknown "json".
  const Row rows[] = {
      {"content type", [](auto& r) { r.headers["content-type"] = "json"; }, "unknown content type"},
      {"content type empty", [](auto& r) { r.headers["content-type"] = ""; }, "unknown content type"},
      {"key missing", [](auto& r) { r.headers.erase("tavrin-invoke-key"); }, "missing Tavrin-Invoke-Key header"},
      {"key not text", [&](auto& r) { r.headers["tavrin-invoke-key"] = bad; },
       "Tavrin-Invoke-Key header value must be a string"},
      {"origin missing", [](auto& r) { r.headers.erase("origin"); }, "missing Origin header"},
      {"origin not text", [&](auto& r) { r.headers["origin"] = bad; }, "Origin header value must be a string"},
      {"origin not url", [](auto& r) { r.headers["origin"] = "localhost"; }, "Origin header is not a valid URL"},
      {"callback missing", [](auto& r) { r.headers.erase("tavrin-callback"); }, "missing Tavrin-Callback header"},
      {"callback not text", [&](auto& r) { r.headers["tavrin-callback"] = bad; },
       "Tavrin-Callback header value must be a string"},
      {"callback not number", [](auto& r) { r.headers["tavrin-callback"] = "12a"; },
       "Tavrin-Callback header value must be a decimal number"},
      {"callback too big", [](auto& r) { r.headers["tavrin-callback"] = "4294967296"; },
       "Tavrin-Callback header value must be a decimal number"},
      {"callback negative", [](auto& r) { r.headers["tavrin-callback"] = "-1"; },
       "Tavrin-Callback header value must be a decimal number"},
      {"error missing", [](auto& r) { r.headers.erase("tavrin-error"); }, "missing Tavrin-Error header"},
      {"error not text", [&](auto& r) { r.headers["tavrin-error"] = bad; },
       "Tavrin-Error header value must be a string"},
      {"error not number", [](auto& r) { r.headers["tavrin-error"] = ""; },
       "Tavrin-Error header value must be a decimal number"},
      {"body type", [](auto& r) { r.headers["content-type"] = "text/plain"; },
       "content type text/plain is not implemented"},
      {"json", [](auto& r) { r.body = {'{', 'x'}; }, "<parse error>"},
  };
  for (const auto& row : rows) {
    SchemeRequest r = goodRequest();
    row.change(r);
    auto parsed = parseIpcRequest(r);
    ASSERT_FALSE(parsed) << row.what;
    // The JSON parser's message is only checked for containing "parse error".
    if (row.text == "<parse error>")
      EXPECT_NE(parsed.error().find("parse error"), std::string::npos) << parsed.error();
    else
      EXPECT_EQ(parsed.error(), row.text) << row.what;

    PluginSet plugins;
    TableGate gate;
    RecordingLogger log;
    Dispatcher d(kKey, plugins, gate, greetCommand, {"tavrin://localhost"}, log);
    // The caller lookup always finds a caller here, so every failure comes from parsing.
    IpcSchemeHandler handler(d, [](const std::string&) { return Caller{"main", "main", nullptr}; });
    std::optional<SchemeResponse> response;
    handler.handle(r, "main", [&](SchemeResponse s) { response = std::move(s); });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(headerOf(*response, "Content-Type"), "text/plain");
    // The 500 body repeats the parse error word for word.
    EXPECT_EQ(bodyText(*response), parsed.error());
  }
}

// The query and fragment are dropped from the command. A charset parameter is allowed. A missing
// or mixed-case octet-stream content type gives a bytes payload, and an empty JSON body gives an
// empty object.
TEST(IpcRequest, ParsesCommandPayloadAndIds) {
  struct Row {
    std::string uri;
    std::optional<std::string> contentType;
    std::string body;
    std::string cmd;
    Payload payload;
  };
  const Row rows[] = {
      {"tavrin-ipc://localhost/plugin%3Asql%7Cselect", "application/json", "", "plugin:sql|select", Json::object()},
      {"tavrin-ipc://localhost/greet?x#y", "application/json; charset=utf-8", R"({"name":"a"})", "greet",
       Json{{"name", "a"}}},
      {"tavrin-ipc://localhost/plugin%3Afs%7Cwrite_file", std::nullopt, "\x01\x02", "plugin:fs|write_file",
       Bytes{1, 2}},
      {"tavrin-ipc://localhost/plugin%3Afs%7Cwrite_file", "Application/Octet-Stream", "", "plugin:fs|write_file",
       Bytes{}},
  };
  for (const auto& row : rows) {
    SchemeRequest r = goodRequest();
    r.uri = row.uri;
    // A row without a content type removes the header entirely.
    if (row.contentType) r.headers["content-type"] = *row.contentType;
    else r.headers.erase("content-type");
    r.body.assign(row.body.begin(), row.body.end());
    auto parsed = parseIpcRequest(r);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->cmd, row.cmd);
    EXPECT_EQ(parsed->payload, row.payload) << row.uri;
    // The ids come from goodRequest's headers, 12 and 13.
    EXPECT_EQ(parsed->callback, 12u);
    EXPECT_EQ(parsed->error, 13u);
  }
}

// Covers how each method is answered, how success and refusal answers are encoded, and what
// happens without a key match or a webview.
TEST(IpcScheme, MethodsAndAnswerForms) {
  PluginSet plugins;
  plugins.add(std::make_unique<RecordingService>("window"));
  TableGate gate;
  gate.allowed["plugin:window|close"] = {};
  RecordingLogger log;
  Dispatcher d(kKey, plugins, gate, greetCommand, {"tavrin://localhost"}, log);
  bool haveWebView = true;
  // The lookup can be made to find no webview by clearing haveWebView.
  IpcSchemeHandler handler(d, [&](const std::string&) -> std::optional<Caller> {
    if (!haveWebView) return std::nullopt;
    return Caller{"main", "main", nullptr};
  });
  auto send = [&](SchemeRequest r) {
    std::optional<SchemeResponse> out;
    handler.handle(r, "main", [&](SchemeResponse s) { out = std::move(s); });
    return out;
  };

  // OPTIONS answers 200 with an empty body and headers that allow any origin and any header.
  auto options = goodRequest();
  options.method = "OPTIONS";
  auto o = send(options);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->status, 200);
  EXPECT_EQ(headerOf(*o, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(headerOf(*o, "Access-Control-Allow-Origin"), "*");
  EXPECT_TRUE(o->body.empty());

  // Any method other than POST and OPTIONS gets 405.
  auto get = goodRequest();
  get.method = "GET";
  auto g = send(get);
  EXPECT_EQ(g->status, 405);
  EXPECT_EQ(bodyText(*g), "only POST and OPTIONS are allowed");

  auto ok = send(goodRequest());
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(headerOf(*ok, "Tavrin-Response"), "ok");
  EXPECT_EQ(headerOf(*ok, "Content-Type"), "application/json");
  // Tavrin-Response is exposed so the page's script can read whether the answer is ok or an error.
  EXPECT_EQ(headerOf(*ok, "Access-Control-Expose-Headers"), "Tavrin-Response");
  EXPECT_EQ(bodyText(*ok), R"({"service":"window","command":"close"})");

  auto refused = goodRequest();
  refused.uri = "tavrin-ipc://localhost/plugin%3Awindow%7Cmaximize";
  auto e = send(refused);
  EXPECT_EQ(headerOf(*e, "Tavrin-Response"), "error");
  // A refusal keeps status 200 and is marked error by the header; its body is the message as a
  // JSON string.
  EXPECT_EQ(bodyText(*e), R"("Command plugin:window|maximize not allowed by ACL")");

  auto wrongKey = goodRequest();
  wrongKey.headers["tavrin-invoke-key"] = "x";
  // With a wrong key, the handler never responds, as the dispatcher drops the request.
  EXPECT_FALSE(send(wrongKey));

  haveWebView = false;
  auto lost = send(goodRequest());
  EXPECT_EQ(lost->status, 500);
  // Without a webview for the label, the handler answers 500 with this text.
  EXPECT_EQ(bodyText(*lost), "failed to acquire webview reference");
}

// Raw answers go out as octet-stream bytes unchanged. An invalid byte inside a JSON string is
// replaced in the body rather than dropped.
TEST(IpcResponse, RawAnswersAndInvalidUtf8) {
  auto raw = ipcResponse(Answer::raw({0, 255}));
  EXPECT_EQ(headerOf(raw, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw.body, (Bytes{0, 255}));
  auto broken = ipcResponse(Answer::ok(Json(std::string("a\xff" "b"))));
  EXPECT_EQ(bodyText(broken), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
}  // namespace tavrin
