/*
 * Tests of how host answers reach the page. They check when a message goes inline in the script
 * and when it is parked in the link's store for the page to fetch, and how channel senders number
 * their messages and finish with an end marker. They also cover how channel and command arguments
 * are read, how the web-message route turns page text into dispatched commands, and how a PageLink
 * batches scripts with one evaluation in flight. RecordingPage collects finished scripts, while
 * FlowPage lets a test hold back both the loop's tasks and the evaluations' completions to step
 * the flow by hand.
 */
#include "bridge/channel.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "bridge/args.h"
#include "bridge/channel_service.h"
#include "bridge/message_route.h"
#include "fakes.h"
#include "log/recording_logger.h"

namespace tavrin {
namespace {

// True when the script has the page fetch the message through the channel fetch command instead of
// carrying it inline.
bool fetches(const std::string& script) { return script.find("plugin:channel|fetch") != std::string::npos; }

// The limit is 8192 bytes of JSON text: 8189 characters make 8191 bytes and go inline, while 8190
// make 8192 and are fetched. Raw bytes switch earlier, at 1024: 1023 go inline and 1024 are
// fetched.
TEST(Channel, InlineOrFetchedAtTheSizeBoundaries) {
  struct Row {
    Answer message;
    bool fetched;
  };
  // A JSON string of n characters is n + 2 bytes of JSON text.
  const Row rows[] = {
      {Answer::ok(Json(std::string(8189, 'a'))), false},
      {Answer::ok(Json(std::string(8190, 'a'))), true},
      {Answer::raw(Bytes(1023, 7)), false},
      {Answer::raw(Bytes(1024, 7)), true},
      {Answer::ok(Json::object()), false},
  };
  // Each row gets a new page, so the store count below reflects only that one delivery.
  for (const auto& row : rows) {
    RecordingPage page;
    const std::string script = deliveryScript(*page.link, Recipient::channel(9, 0), row.message);
    EXPECT_EQ(fetches(script), row.fetched) << script.substr(0, 80);
    // A fetched message leaves exactly one entry in the link's store, waiting for the fetch; an
    // inline one leaves none.
    EXPECT_EQ(page.link->store().size(), row.fetched ? 1u : 0u);
    // Whichever way it travels, the script ends by calling channel 9's callback.
    EXPECT_NE(script.find("runCallback(9,"), std::string::npos);
  }
}

// Here Recipient::channel(9, 3) carries index 3, and the stored answer must be what the fetch will
// return.
TEST(Channel, FetchedMessageIsTheStoredOneUnderAnUnguessableId) {
  RecordingPage page;
  const Answer big = Answer::ok(Json(std::string(9000, 'x')));
  const std::string script = deliveryScript(*page.link, Recipient::channel(9, 3), big);
  std::smatch m;
  // The script names the store entry by a decimal id in a tavrin-channel-id field; the test reads
  // it back to take the entry itself.
  ASSERT_TRUE(std::regex_search(script, m, std::regex("\"tavrin-channel-id\":\"([0-9]+)\"")));
  const auto id = std::stoull(m[1]);
  // Only that the id is above 1000 is checked here.
  EXPECT_GT(id, 1000u);
  auto stored = page.link->store().take(id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->json, big.json);
  EXPECT_NE(script.find("index:3"), std::string::npos);
  // A failed fetch still takes index 3 in the page (as {lost, index}), so the
  // messages after it are not held up; a direct answer's request fails with the
  // fetch's error through its error callback, which unregisters both of its callbacks.
  EXPECT_NE(script.find("function(e){window.__TAVRIN_BRIDGE__.runCallback(9,{lost:String(e),index:3})})"), std::string::npos);
  // Recipient::answer(9, 10) stands for a request with callback 9 and error callback 10: the
  // fetched message goes to 9, and a failed fetch goes to 10 as a string.
  const std::string answer = deliveryScript(*page.link, Recipient::answer(9, 10), big);
  EXPECT_NE(answer.find(".then(function(m){window.__TAVRIN_BRIDGE__.runCallback(9,m)},"
                        "function(e){window.__TAVRIN_BRIDGE__.runCallback(10,String(e))})"),
            std::string::npos)
      << answer.substr(0, 200);
  // A request answer has no index, so there is no lost marker for the page to keep its order with.
  EXPECT_EQ(answer.find("lost"), std::string::npos);
}

// Sends one JSON message and one bytes message through a sender and a copy of it, then checks the
// three scripts.
TEST(Channel, IndexesAndEndMarker) {
  RecordingPage page;
  {
    ChannelSender sender(77, page.link);
    sender.send(Json{{"event", "Stdout"}, {"payload", "a\n"}});
    // The copy shares the sender's counter, so its message takes index 1. The end marker is sent
    // once, when both are gone at the close of the block, with the next index, 2.
    ChannelSender copy = sender;
    copy.sendBytes({1, 2});
  }
  const auto s = page.taken();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], R"(window.__TAVRIN_BRIDGE__.runCallback(77,{message:{"event":"Stdout","payload":"a\n"},index:0}))");
  // Bytes reach the page as the buffer of a Uint8Array rather than as JSON.
  EXPECT_EQ(s[1], "window.__TAVRIN_BRIDGE__.runCallback(77,{message:new Uint8Array([1,2]).buffer,index:1})");
  EXPECT_EQ(s[2], R"(window.__TAVRIN_BRIDGE__.runCallback(77,{"end":true,"index":2}))");
}

// Eight threads each send 200 messages, 1600 in all, through copies of one sender.
TEST(Channel, ConcurrentSendersGetUniqueIndexesAndOneEndAfterAll) {
  RecordingPage page;
  {
    ChannelSender sender(5, page.link);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([sender] {
        for (int i = 0; i < 200; ++i) sender.send(Json(i));
      });
    for (auto& t : threads) t.join();
  }
  const auto s = page.taken();
  // That is 1600 messages plus the single end marker.
  ASSERT_EQ(s.size(), 1601u);
  std::set<int> seen;
  std::regex index("index:([0-9]+)");
  // The last script is the end marker, so the loop leaves it out of the index check.
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(s[i], m, index));
    // insert reports false for an index already seen, which would mean two messages shared an
    // index.
    EXPECT_TRUE(seen.insert(std::stoi(m[1])).second);
  }
  // 1600 distinct non-negative indexes whose largest is 1599 can only be exactly 0 to 1599, with
  // no gap.
  EXPECT_EQ(*seen.rbegin(), 1599);
  EXPECT_EQ(s.back(), R"(window.__TAVRIN_BRIDGE__.runCallback(5,{"end":true,"index":1600}))");
}

// Only a string of __CHANNEL__: followed by decimal digits that fit 32 bits names a channel.
// 4294967295 is accepted and 4294967296 is refused. An empty id, trailing letters, another prefix
// or a number value are refused too.
TEST(Channel, ArgumentForms) {
  struct Row {
    Json value;
    std::optional<std::uint32_t> id;
  };
  const Row rows[] = {{"__CHANNEL__:12", 12},         {"__CHANNEL__:4294967295", 4294967295u},
                      {"__CHANNEL__:", std::nullopt}, {"__CHANNEL__:1x", std::nullopt},
                      {"CHANNEL:1", std::nullopt},    {"__CHANNEL__:4294967296", std::nullopt},
                      {12, std::nullopt}};
  for (const auto& row : rows) {
    // A null link is enough here, since only the parsing is exercised.
    auto ch = ChannelSender::fromArgument(row.value, nullptr);
    ASSERT_EQ(ch.ok(), row.id.has_value()) << row.value;
    // A string value is quoted in the error without its JSON quotes, and any other value as JSON
    // text, so 12 shows as 12.
    if (ch) EXPECT_EQ(ch->id(), *row.id);
    else
      EXPECT_EQ(ch.error(), "invalid channel value `" +
                                (row.value.is_string() ? row.value.get<std::string>() : row.value.dump()) +
                                "`, expected a string in the `__CHANNEL__:ID` format");
  }
}

// Errors of arg, optionalArg and channelArg for an object payload, and then for a bytes payload.
TEST(Args, ErrorsOfMissingWrongAndBytes) {
  Responder r("x", [](Answer) {});
  // The payload has program of the wrong type and flag as a bool, and lacks cwd, onEvent and path.
  Invocation call{"plugin:shell|spawn", "spawn", Json{{"program", 5}, {"flag", true}}, {}, {}, {}, {}, {}, nullptr, r};
  EXPECT_EQ(arg<std::string>(call, "program").error(),
            "invalid args `program` for command `spawn`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(arg<std::string>(call, "cwd").error(),
            "invalid args `cwd` for command `spawn`: command spawn missing required key cwd");
  EXPECT_TRUE(*arg<bool>(call, "flag"));
  // For an absent key, optionalArg yields an empty optional where arg fails.
  EXPECT_FALSE(optionalArg<std::string>(call, "cwd")->has_value());
  EXPECT_EQ(channelArg(call, "onEvent").error(),
            "invalid args `onEvent` for command `spawn`: command spawn missing required key onEvent");
  // Once the payload is bytes, looking up a key fails with an error about the bytes payload
  // instead of a missing-key error.
  call.payload = Bytes{1};
  EXPECT_EQ(arg<std::string>(call, "path").error(),
            "command spawn expected a value for key path but the IPC call used a bytes payload");
}

// Each row lacks or spoils one field: the text is not JSON, cmd is missing or not a string,
// callback is negative, error is over 32 bits, payload or the key is missing, or options is not an
// object.
TEST(MessageRoute, MalformedMessagesGoToTheConsoleOnly) {
  const char* rows[] = {
      "not json",
      R"({"callback":1,"error":2,"payload":{},"__tavrinInvokeKey":"k"})",
      R"({"cmd":1,"callback":1,"error":2,"payload":{},"__tavrinInvokeKey":"k"})",
      R"({"cmd":"greet","callback":-1,"error":2,"payload":{},"__tavrinInvokeKey":"k"})",
      R"({"cmd":"greet","callback":1,"error":4294967296,"payload":{},"__tavrinInvokeKey":"k"})",
      R"({"cmd":"greet","callback":1,"error":2,"__tavrinInvokeKey":"k"})",
      R"({"cmd":"greet","callback":1,"error":2,"payload":{}})",
      R"({"cmd":"greet","callback":1,"error":2,"payload":{},"options":5,"__tavrinInvokeKey":"k"})",
  };
  // Each row gets a fresh dispatcher, logger and page, so nothing carries over between rows.
  for (const char* row : rows) {
    PluginSet plugins;
    TableGate gate;
    RecordingLogger log;
    Dispatcher d("k", plugins, gate, greetCommand, {"tavrin://localhost"}, log);
    WebMessageRoute route(d);
    RecordingPage page;
    route.handle(Caller{"main", "main", page.link}, "tavrin://localhost/", row);
    const auto s = page.taken();
    ASSERT_EQ(s.size(), 1u) << row;
    // The single script run is a console.error, so neither callback named in an unreadable message
    // is called.
    EXPECT_EQ(s[0].rfind("console.error(", 0), 0u) << s[0];
  }
}

// Drives the route with message text as the page would send it, and checks the script each message
// produces.
TEST(MessageRoute, AnswersRunInThePage) {
  PluginSet plugins;
  plugins.add(std::make_unique<ChannelService>());
  TableGate gate;
  RecordingLogger log;
  Dispatcher d("k", plugins, gate, greetCommand, {"tavrin://localhost"}, log);
  WebMessageRoute route(d);
  RecordingPage page;
  // Hands the text to the route and returns the last script the page was asked to run.
  auto post = [&](const std::string& text) {
    route.handle(Caller{"main", "main", page.link}, "tavrin://localhost/image", text);
    return page.taken().back();
  };
  EXPECT_EQ(post(R"({"cmd":"greet","callback":1,"error":2,"payload":{"name":"B"},"__tavrinInvokeKey":"k"})"),
            R"(window.__TAVRIN_BRIDGE__.runCallback(1,"Hello, B! You've been greeted from the tavrindesk host."))");
  // An unknown command is refused through the error callback, 2, not the success callback.
  EXPECT_EQ(post(R"({"cmd":"nope","callback":1,"error":2,"payload":{},"__tavrinInvokeKey":"k"})"),
            R"(window.__TAVRIN_BRIDGE__.runCallback(2,"Command nope not found"))");

  // A large answer goes through a fetch whose failure rejects through the
  // request's own error callback, and the fetch's own answer comes inline.
  const std::string large = post(R"({"cmd":"greet","callback":5,"error":6,"payload":{"name":")" + std::string(9000, 'n') +
                                 R"("},"__tavrinInvokeKey":"k"})");
  // The greeting holds 9000 'n's, so the answer is over the inline limit and goes by fetch.
  EXPECT_TRUE(fetches(large));
  EXPECT_NE(large.find("runCallback(5,m)},function(e){window.__TAVRIN_BRIDGE__.runCallback(6,String(e))})"), std::string::npos)
      << large.substr(0, 200);
  // An entry put straight into the store is fetched through the route, with its id in a
  // Tavrin-Channel-Id header inside options.
  const std::uint64_t id = page.link->store().put(Answer::ok(Json(std::string(10000, 'z'))));
  const std::string fetched = post(R"({"cmd":"plugin:channel|fetch","callback":3,"error":4,"payload":{},)"
                                   R"("options":{"headers":{"Tavrin-Channel-Id":")" +
                                   std::to_string(id) + R"("}},"__tavrinInvokeKey":"k"})");
  // The 10000-byte answer comes back inline to callback 3.
  EXPECT_EQ(fetched.rfind("window.__TAVRIN_BRIDGE__.runCallback(3,\"zzz", 0), 0u);
  // A fetch's answer never leads to another fetch, even though an answer this size would otherwise
  // be fetched.
  EXPECT_FALSE(fetches(fetched));

  // A wrong invoke key gets no answer at all: not even a console error reaches the page.
  const auto before = page.taken().size();
  route.handle(Caller{"main", "main", page.link}, "tavrin://localhost/",
               R"({"cmd":"greet","callback":1,"error":2,"payload":{"name":"B"},"__tavrinInvokeKey":"wrong"})");
  EXPECT_EQ(page.taken().size(), before);
}

// put gives distinct ids, and clear drops every entry the page has not taken.
TEST(ChannelStore, ClearDropsWhatThePageDidNotFetch) {
  ChannelStore store;
  const auto a = store.put(Answer::ok(1));
  const auto b = store.put(Answer::ok(2));
  EXPECT_NE(a, b);
  store.clear();
  EXPECT_FALSE(store.take(a));
  EXPECT_EQ(store.size(), 0u);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A page whose loop runs posted tasks only when the test says so, and whose
// evaluations report back only when the test says so.
struct FlowPage {
  // Tasks posted to the page's loop, run only by runTasks.
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> evaluations;
  std::vector<PageLink::Done> pending;  // the evaluations' completions, not yet called
  // Both functions only record, so nothing moves until runTasks or complete is called.
  std::shared_ptr<PageLink> link = std::make_shared<PageLink>(
      [this](std::function<void()> t) { tasks.push_back(std::move(t)); },
      [this](std::string js, PageLink::Done done) {
        evaluations.push_back(std::move(js));
        pending.push_back(std::move(done));
      });
  void runTasks() {
    // Moving the list out before running it lets a task post new tasks without touching the list
    // being walked.
    auto now = std::move(tasks);
    tasks.clear();
    for (auto& t : now) t();
  }
  void complete() {
    // Completions are moved out the same way, since a completion may post a new task.
    auto now = std::move(pending);
    pending.clear();
    for (auto& d : now) d();
  }
};

// The form a batch of callback calls and channel messages takes: the JSON array goes to runBatch
// as a JavaScript string literal, wrapped so a throw is only logged.
std::string batchCall(const std::string& jsonText) {
  return "try{window.__TAVRIN_BRIDGE__.runBatch(" + jsStringLiteral(jsonText) + ")\n}catch(e){console.error(e)}\n";
}

TEST(PageLink, OneEvaluationInFlightAndWhatComesMeanwhileGoesNext) {
  FlowPage page;
  page.link->evaluate("a()");
  // The first evaluate posts a task at once.
  ASSERT_EQ(page.tasks.size(), 1u);  // posted at once, not waiting for more
  // A call made before that task runs joins the same evaluation, without posting a second task.
  page.link->call(4, "\"x\"");
  EXPECT_EQ(page.tasks.size(), 1u);
  page.runTasks();
  ASSERT_EQ(page.evaluations.size(), 1u);
  // When several pieces share one evaluation, each is wrapped in its own try/catch, and the whole
  // ends with void 0.
  EXPECT_EQ(page.evaluations[0], "try{a()\n}catch(e){console.error(e)}\n" + batchCall(R"([[4,"x"]])") + "void 0");

  // In flight: nothing more goes until it reports back, however much comes.
  page.link->message(7, 0, R"({"n":0})");
  page.link->evaluate("b()");
  page.link->message(7, 1, R"({"n":1})");
  page.link->message(7, 2, R"({"n":2})");
  // While one evaluation is in flight, nothing is posted, however much comes.
  EXPECT_TRUE(page.tasks.empty());
  // Its completion posts one task carrying everything that came in the meantime.
  page.complete();
  ASSERT_EQ(page.tasks.size(), 1u);
  page.runTasks();
  ASSERT_EQ(page.evaluations.size(), 2u);
  // Arrival order is kept: message 0, then b(), then messages 1 and 2, merged into one runBatch
  // because nothing came between them.
  EXPECT_EQ(page.evaluations[1], batchCall(R"([[7,0,{"n":0}]])") + "try{b()\n}catch(e){console.error(e)}\n" +
                                     batchCall(R"([[7,1,{"n":1}],[7,2,{"n":2}]])") + "void 0");
  page.complete();
  EXPECT_TRUE(page.tasks.empty());

  // A single script with nothing to join goes unwrapped.
  page.link->evaluate("d()");  // a script alone goes as it is
  page.runTasks();
  EXPECT_EQ(page.evaluations.back(), "d()");
  page.complete();

  // A batch stays under its size; the rest follows, in order, once it is done.
  const std::string big(PageLink::kBatchBytes / 2 + 1, 'x');
  for (int i = 0; i < 3; ++i) page.link->evaluate(big);
  for (int round = 0; round < 3; ++round) {
    page.runTasks();
    page.complete();
  }
  ASSERT_EQ(page.evaluations.size(), 6u);
  EXPECT_EQ(page.evaluations[4], big);
  EXPECT_EQ(page.evaluations[5], big);
  EXPECT_TRUE(page.tasks.empty());
}

// Whether done is called inside the evaluate function or later from another thread, each evaluate
// still leads to exactly one posted task, and no script is lost or run twice.
TEST(PageLink, CompletionAtOnceOrFromAnotherThreadKeepsTheFlowGoing) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> ran;
  std::vector<std::thread> reporters;
  bool sameThread = true;
  auto link = std::make_shared<PageLink>([&](std::function<void()> t) { tasks.push_back(std::move(t)); },
                                         [&](std::string js, PageLink::Done done) {
                                           ran.push_back(std::move(js));
                                           // A completion called from within the evaluation call
                                           // itself re-enters the link.
                                           if (sameThread) done();  // no page: reported within the call
                                           else reporters.emplace_back(std::move(done));
                                         });
  for (int i = 0; i < 4; ++i) {
    sameThread = i % 2 == 0;
    link->evaluate("s" + std::to_string(i) + "()");
    // The previous round's reporter may call done only now, after evaluate; either order must
    // leave exactly one task posted.
    for (auto& r : reporters) r.join();
    reporters.clear();
    ASSERT_EQ(tasks.size(), 1u) << i;
    auto t = std::move(tasks.front());
    tasks.clear();
    t();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"s0()", "s1()", "s2()", "s3()"}));
  // The last round's reporter is joined before the locals it refers to go away.
  for (auto& r : reporters) r.join();
}

TEST(PageLink, StreamsSeeTheRoomAndTheClose) {
  FlowPage page;
  const std::string chunk(64 * 1024, 'm');
  std::size_t sent = 0;
  // The room stays Free while fewer than kRoomBytes are waiting; each message adds a 64 KiB chunk.
  while (page.link->room() == PageRoom::Free) {
    page.link->message(3, static_cast<std::int64_t>(sent++), "\"" + chunk + "\"");
  }
  EXPECT_EQ(page.link->room(), PageRoom::Full);
  EXPECT_GE(page.link->waitingBytes(), PageLink::kRoomBytes);
  // Full is reached within one chunk past kRoomBytes, with 1024 bytes of slack for the message
  // wrapping.
  EXPECT_LT(page.link->waitingBytes(), PageLink::kRoomBytes + chunk.size() + 1024);
  // Running the posted task sends one batch, which frees the room again.
  page.runTasks();  // one batch goes: room again
  EXPECT_EQ(page.link->room(), PageRoom::Free);
  // Close drops whatever was still waiting.
  page.link->close();
  EXPECT_EQ(page.link->room(), PageRoom::Closed);
  EXPECT_EQ(page.link->waitingBytes(), 0u);
  // The evaluation sent at 448 completes after the close and starts nothing further.
  page.complete();
  page.link->evaluate("late()");
  page.runTasks();
  // The only evaluation is the one sent before the close.
  EXPECT_EQ(page.evaluations.size(), 1u);  // nothing runs after the close
}

// A fetched message keeps its place among the inline ones in the same batch.
TEST(PageLink, ChannelMessagesOfOneBatchKeepTheirOrder) {
  FlowPage page;
  {
    ChannelSender sender(7, page.link);
    for (int i = 0; i < 3; ++i) sender.send(Json{{"n", i}});
    // This message is over the inline limit, so it takes index 3 and goes by fetch; the end marker
    // follows with index 4.
    sender.send(Json(std::string(9000, 'f')));  // the fetch road, in its place
  }
  page.runTasks();
  ASSERT_EQ(page.evaluations.size(), 1u);
  const std::string& js = page.evaluations[0];
  const auto calls = js.find(R"([[7,0,{"n":0}],[7,1,{"n":1}],[7,2,{"n":2}]])");
  const auto fetch = js.find("plugin:channel|fetch");
  const auto end = js.find(R"([[7,{"end":true,"index":4}]])");
  ASSERT_NE(end, std::string::npos) << js;
  EXPECT_TRUE(calls < fetch && fetch < end) << js;
}

TEST(PageLink, JsStringLiteralsKeepEveryCharacter) {
  struct Row {
    std::string text, literal;
  };
  const Row rows[] = {
      {R"(["a"])", R"('["a"]')"},
      {R"(it's \ "q")", R"('it\'s \\ "q"')"},
      {"a\nb\rc", R"('a\nb\rc')"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z", R"('x\u2028y\u2029z')"},
      {"中文\xE2\x80\xA6", "'中文\xE2\x80\xA6'"},  // other three-byte characters stay
  };
  for (const auto& row : rows) EXPECT_EQ(jsStringLiteral(row.text), row.literal) << row.text;
}

}  // namespace
}  // namespace tavrin
