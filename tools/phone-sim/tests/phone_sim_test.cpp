// The simulator's core without sockets: framing, payload specs, and the order in which
// the phone answers a frame (its own calls, scripted replies, pings, behaviours).
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "control.hpp"
#include "fake_channel.hpp"
#include "frame.hpp"
#include "payload.hpp"
#include "phone.hpp"

using namespace tavrin::sim;

namespace {

struct PhoneFixture : ::testing::Test {
  std::vector<Json> reports;
  // Reports are collected for checks, and the scheduler runs each action at once, so delayed
  // replies are sent before received() returns.
  Phone phone{[this](const Json& e) { reports.push_back(e); }, [](auto, auto action) { action(); }};
  std::shared_ptr<FakeChannel> app = std::make_shared<FakeChannel>(Link::App);

  void SetUp() override { phone.attach(app); }

  // Decodes the last message sent on app as one frame.
  Frame lastSent() {
    FrameReader reader(1 << 20);
    reader.append(app->sent.back());
    return *reader.next();
  }
};

Frame textRequest(std::uint32_t callId, const std::string& fun) {
  return Frame{kText, callId, toBytes(R"({"app":"app","fun":")" + fun + R"(","data":{}})")};
}

}  // namespace

// Two frames are joined and split at every cut from 0 to the full length, so each frame is also
// cut inside its header; next() must yield nothing until a frame is whole, and both must come out
// in order.
TEST(FrameReader, ReadsFramesSplitAtEveryByte) {
  const Bytes a = encodeFrame({kRCommand, 7, {200, 0, 0, 0, 9}});
  const Bytes b = encodeFrame({64, 0, {1, 2, 3}});
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  for (std::size_t cut = 0; cut <= both.size(); ++cut) {
    FrameReader reader(1024);
    std::vector<Frame> got;
    reader.append(std::span(both).first(cut));
    while (auto f = reader.next()) got.push_back(*f);
    reader.append(std::span(both).subspan(cut));
    while (auto f = reader.next()) got.push_back(*f);
    ASSERT_EQ(got.size(), 2u) << "cut at " << cut;
    EXPECT_EQ(got[0].callId, 7u);
    EXPECT_EQ(got[0].payload, (Bytes{200, 0, 0, 0, 9}));
    EXPECT_EQ(got[1].type, 64);
    EXPECT_EQ(got[1].payload, (Bytes{1, 2, 3}));
  }
}

TEST(FrameReader, RejectsBrokenStreams) {
  // Unlike a short stream, which next() answers with nothing until more bytes arrive, these must
  // throw. The length field is little-endian (256 is written 00 01 00 00 below), so the first
  // declares 11, above the 10 the reader was built with.
  for (const Bytes& bad : {fromHex("0b000000 40"), fromHex("02000000 34 01")}) {
    FrameReader reader(10);
    reader.append(bad);
    EXPECT_THROW(reader.next(), std::runtime_error) << toHex(bad);
  }
}

// Spaces between hex digits are ignored, and a status is written as four little-endian bytes
// before the payload: 200 gives c8000000. Size 258 without a fill is checked only for its length
// and last byte.
TEST(Payload, BuildsEachSpec) {
  const struct {
    const char* spec;
    const char* hex;
  } cases[] = {
      {R"({"hex":"0a 0b"})", "0a0b"},
      {R"({"text":"中"})", "e4b8ad"},
      {R"({"json":{"b":1,"a":2}})", "7b2262223a312c2261223a327d"},
      {R"({"size":3,"fill":7})", "070707"},
      {R"({"size":258})", nullptr},
      {R"({"status":200,"hex":"ff"})", "c8000000ff"},
      {R"({"code":500,"msg":"x"})", "7b2264617461223a6e756c6c2c22636f6465223a3530302c226d7367223a2278222c2274223a307d"},
  };
  for (const auto& c : cases) {
    const Bytes bytes = buildPayload(Json::parse(c.spec));
    if (c.hex) {
      EXPECT_EQ(toHex(bytes), c.hex) << c.spec;
    } else {
      ASSERT_EQ(bytes.size(), 258u);
      EXPECT_EQ(bytes[257], 1);
    }
  }
  // An odd number of hex digits throws.
  EXPECT_THROW(buildPayload(Json::parse(R"({"hex":"abc"})")), std::invalid_argument);
}

// Leading sizes are cut first and the rest goes in pieces of the second value, or whole when it is
// 0: ten bytes with {1, 2} and 4 give 1, 2, 4, 3. A leading size past the end is clipped, so 20
// gives 10.
TEST(Payload, CutsMessages) {
  const Bytes ten(10, 1);
  const struct {
    SendShape shape;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {{}, {10}},
      {{{3}, 0}, {3, 7}},
      {{{1, 2}, 4}, {1, 2, 4, 3}},
      {{{}, 4}, {4, 4, 2}},
      {{{20}, 0}, {10}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> sizes;
    for (const auto& m : cutMessages(ten, c.shape)) sizes.push_back(m.size());
    EXPECT_EQ(sizes, c.sizes);
  }
}

TEST(Control, FrameSpecOverridesTheLength) {
  // The written length is 256 although one payload byte follows, so the spec's length is written
  // as given.
  EXPECT_EQ(toHex(frameFromSpec(Json::parse(R"({"type":64,"hex":"00","length":256})"))), "0001000040" "00");
}

// With a newer app connection attached, the pong still goes back on app, the one the ping came on,
// echoing its call id and payload.
TEST_F(PhoneFixture, AnswersPingsWithPongsOnTheirOwnConnection) {
  auto newer = std::make_shared<FakeChannel>(Link::App);
  phone.attach(newer);
  phone.received(app, Frame{kPing, 7, Bytes(8, 5)});
  EXPECT_TRUE(newer->sent.empty());
  const Frame pong = lastSent();
  EXPECT_EQ(pong.type, kPong);
  EXPECT_EQ(pong.callId, 7u);
  EXPECT_EQ(pong.payload, Bytes(8, 5));
}

// A rule with count 1 answers the first request with 201 and is then gone, so the second request
// reaches the behaviour.
TEST_F(PhoneFixture, ScriptedRepliesComeBeforeBehavioursAndExpire) {
  int behaviourCalls = 0;
  registerBehaviour("test-info", [&](HandlerRegistry& registry, const Json&) {
    registry.onText("app", "getDeviceInfo", [&](const Request& request, PhoneApi& api) {
      ++behaviourCalls;
      api.replyText(request, Json{{"data", "behaviour"}, {"code", 200}});
      return true;
    });
  });
  phone.enable("test-info", Json::object());
  phone.addRule(Rule{RuleMatch::fromJson(Json{{"fun", "getDeviceInfo"}}), Json{{"code", 201}}, 1});

  phone.received(app, textRequest(1, "getDeviceInfo"));
  EXPECT_EQ(Json::parse(lastSent().payload)["code"], 201);
  phone.received(app, textRequest(2, "getDeviceInfo"));
  EXPECT_EQ(Json::parse(lastSent().payload)["data"], "behaviour");
  EXPECT_EQ(lastSent().callId, 2u);
  EXPECT_EQ(behaviourCalls, 1);

  const auto sent = app->sent.size();
  phone.received(app, textRequest(3, "other"));
  EXPECT_EQ(app->sent.size(), sent) << "nothing answers an unknown request";
  // Enabling a name that no registerBehaviour call registered throws.
  EXPECT_THROW(phone.enable("no-such", Json::object()), std::invalid_argument);
}

// A rule matching every frame is in place, yet the tool's reply carrying the phone's call id
// reaches the callback given to call(), and the frame is still reported.
TEST_F(PhoneFixture, RoutesTheToolsReplyToThePhonesOwnCall) {
  phone.addRule(Rule{RuleMatch{}, Json{{"none", true}}, -1});
  Json reply;
  const auto id = phone.call(Link::App, Json{{"app", "device"}, {"fun", "appLogin"}}, [&](const Frame& f) {
    reply = Json::parse(f.payload);
  });
  EXPECT_EQ(id, 1u);
  phone.received(app, Frame{kRText, id, toBytes(R"({"code":200})")});
  EXPECT_EQ(reply["code"], 200);
  EXPECT_EQ(reports.back()["event"], "frame");
  EXPECT_EQ(reports.back()["text"], R"({"code":200})");
}
