/*
 * Tests the shell service's parts from the bottom up. The line splitter, the text decoders, option
 * parsing and output conversion, scope planning, open-target checks and the bounded queue are
 * tested as plain functions. ShellCore is then tested against a real helper program at
 * SHELL_TEST_CHILD, whose arguments are steps such as out:, err:, exit:, sleep:, lines: and cat.
 * Events gathers what a spawn's sink receives under a mutex and lets a test wait until Terminated
 * arrives; StalledPage makes that sink answer Retry until it is released. ShellRunTest shares one
 * ShellCore among its tests, while tests that need a larger queue or must stop a core build their
 * own, and several read /proc to see whether a child still exists and to count this process's
 * threads.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>
#include <filesystem>
#include <mutex>

#include "shell/bounded_queue.h"
#include "process/child_process.h"
#include "shell/line_splitter.h"
#include "shell/open_target.h"
#include "shell/process_options.h"
#include "shell/program_scope.h"
#include "shell/shell_core.h"
#include "shell/text_decoder.h"

namespace tavrin::services::shell {
namespace {
using namespace std::chrono_literals;

// Two lowercase hex digits per byte, so "a\r\n" gives "610d0a"; used to label cases and to pass
// exact bytes to the helper in out:, err: and trickle: steps.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

TEST(LineSplitter, CutsAtNewlineElseCarriageReturn) {
  struct Case {
    std::string input;
    std::vector<std::string> whole;     // fed at once
    std::vector<std::string> bytewise;  // fed one byte at a time
  };
  // Within one feed a \n cuts lines, and a \r cuts only when the chunk holds no \n. Fed whole,
  // "a\rb\n" stays one line, but fed bytewise the lone "a\r" chunk is cut at its \r before the \n
  // arrives.
  const Case cases[] = {
      {"a\r\nb", {"a\r\n", "b"}, {"a\r", "\n", "b"}},
      {"x\ry\r", {"x\r", "y\r"}, {"x\r", "y\r"}},
      {"a\rb\n", {"a\rb\n"}, {"a\r", "b\n"}},
      {"\r\n", {"\r\n"}, {"\r", "\n"}},
      {"", {}, {}},
      {"one\ntwo\n\nend", {"one\n", "two\n", "\n", "end"}, {"one\n", "two\n", "\n", "end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.input));
    LineSplitter whole;
    auto lines = whole.feed(c.input);
    // finish returns the unterminated tail, such as "b" after "a\r\n", and nothing for empty
    // input.
    if (auto last = whole.finish()) lines.push_back(*last);
    EXPECT_EQ(lines, c.whole);

    LineSplitter bytewise;
    std::vector<std::string> got;
    // Each byte is its own feed, so every \r ends a line at once.
    for (char ch : c.input) {
      for (auto& l : bytewise.feed(std::string_view(&ch, 1))) got.push_back(l);
    }
    if (auto last = bytewise.finish()) got.push_back(*last);
    EXPECT_EQ(got, c.bytewise);
  }
}

TEST(TextDecoder, DecodesWhatwgLabels) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string want;
  };
  // Labels are trimmed and matched without regard to case, a leading byte order mark is dropped,
  // latin1 decodes as windows-1252, and a byte the encoding cannot map becomes the replacement
  // character.
  const Case cases[] = {
      {"gbk", "\xD6\xD0\xCE\xC4", "中文"},
      {" GB2312 ", "\xD6\xD0", "中"},
      {"shift_jis", "\x93\xFA\x96\x7B", "日本"},
      {"big5", "\xA4\xA4", "中"},
      {"euc-kr", "\xC7\xD1", "한"},
      {"utf-16le", std::string("\xFF\xFE" "a\0b\0", 6), "ab"},
      {"utf-16be", std::string("\0a", 2), "a"},
      {"utf-8", "\xEF\xBB\xBFok", "ok"},
      {"latin1", "\x80", "€"},  // the standard maps latin1 to windows-1252
      {"koi8-r", "\xC1", "а"},
      {"gbk", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) {
    auto decoder = TextDecoder::forLabel(c.label);
    ASSERT_TRUE(decoder.ok()) << c.label;
    EXPECT_EQ(decoder->decode(c.bytes), c.want) << c.label;
  }
  // An unknown label is an error that carries the label.
  EXPECT_EQ(TextDecoder::forLabel("klingon").error(), "unknown encoding klingon");
}

TEST(ProcessOptions, ReadsOptionsAndConvertsOutput) {
  using Json = nlohmann::ordered_json;
  // An env object means Add, env null means Clear, and the decoder reports its canonical name.
  auto parsed = ProcessOptions::fromJson(Json::parse(R"({"cwd":"/tmp","env":{"A":"1"},"encoding":"gbk"})"));
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->cwd, "/tmp");
  EXPECT_EQ(parsed->envMode, ProcessOptions::Env::Add);
  EXPECT_EQ(parsed->decoder->name(), "GBK");
  EXPECT_EQ(ProcessOptions::fromJson(Json::parse(R"({"env":null})"))->envMode, ProcessOptions::Env::Clear);
  EXPECT_EQ(ProcessOptions::fromJson(Json::parse(R"({"encoding":"nope"})")).error(), "unknown encoding nope");

  // The system would read each of these only up to the NUL, or take "A=B" for A.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"cwd":"/tmp\u0000/elsewhere"})", "options.cwd contained an unexpected NUL byte"},
      {R"({"env":{"A":"1\u0000x"}})", "options.env.A contained an unexpected NUL byte"},
      {R"({"env":{"A\u0000B":"1"}})", "options.env holds a variable name that is empty or contains \"=\" or a NUL byte"},
      {R"({"env":{"PATH=/evil:":"1"}})", "options.env holds a variable name that is empty or contains \"=\" or a NUL byte"},
      {R"({"env":{"":"1"}})", "options.env holds a variable name that is empty or contains \"=\" or a NUL byte"},
  };
  // Each refusal names the option and, for env values, the variable.
  for (const auto& [options, want] : refused) EXPECT_EQ(ProcessOptions::fromJson(Json::parse(options)).error(), want) << options;

  struct Case {
    const char* options;
    std::string bytes;
    std::string want;  // JSON text of the value, or the error
  };
  // Without an encoding the bytes must be strict UTF-8, and the error gives the length of the bad
  // sequence and the index where it starts; raw yields an array of byte values.
  const Case cases[] = {
      {"{}", "中", "\"中\""},
      {"{}", "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"{}", "a\xE4\xB8", "incomplete utf-8 byte sequence from index 1"},
      {"{}", "a\xE4\x41", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"{}", "a\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 1"},
      {R"({"encoding":"raw"})", "A\xFF", "[65,255]"},
      {R"({"encoding":"gbk"})", "\xD6\xD0", "\"中\""},
  };
  for (const auto& c : cases) {
    // outputValue turns one collected stream into a JSON string, a byte array or an error, as the
    // options say.
    auto value = outputValue(*ProcessOptions::fromJson(Json::parse(c.options)), c.bytes);
    EXPECT_EQ(value.ok() ? value->dump() : value.error(), c.want) << hex(c.bytes);
  }
}

TEST(ProgramScope, FindsEntriesAndChecksArguments) {
  using Json = nlohmann::ordered_json;
  // exec-ps takes any string arguments; fixed has set arguments, and its second position is taken
  // from the caller and checked by a regex.
  const std::vector<ShellScopeEntry> scope = {
      *ShellScopeEntry::fromScopeValue(nlohmann::json{{"name", "exec-ps"}, {"cmd", "pwsh"}, {"args", true}, {"sidecar", false}}),
      *ShellScopeEntry::fromScopeValue(nlohmann::json::parse(R"({"name":"fixed","cmd":"git","args":["status",{"validator":"^[a-z]+$"}]})")),
  };
  // The visible prefix shows that the entry's cmd went through locate.
  auto locate = [](const std::string& cmd) { return "/opt/" + cmd; };
  struct Case {
    const char* program;
    Json args;
    Json options;
    std::string want;  // the argv joined by "|", or the error
  };
  // A single string becomes one argument and null none. For fixed the caller's first argument is
  // replaced by status and only the second is checked, so "Main!" fails. A sidecar request against
  // an entry without sidecar is refused.
  const Case cases[] = {
      {"exec-ps", Json::array({"-NoProfile", "-Command", "a b; c"}), Json::object(), "/opt/pwsh|-NoProfile|-Command|a b; c"},
      {"exec-ps", "one text", Json::object(), "/opt/pwsh|one text"},
      {"exec-ps", nullptr, Json::object(), "/opt/pwsh"},
      {"powershell", Json::array(), Json::object(), "program not allowed on the configured shell scope: powershell"},
      {"sh", Json::array({"-c", "id"}), Json::object(), "program not allowed on the configured shell scope: sh"},
      {"exec-ps", Json::array(), Json{{"sidecar", true}},
       "program exec-ps is not configured as a program shipped with the host"},
      {"fixed", Json::array({"ignored", "main"}), Json::object(), "/opt/git|status|main"},
      {"fixed", Json::array({"x", "Main!"}), Json::object(),
       "Scoped command argument at position 1 was found, but failed regex validation ^[a-z]+$"},
      {"exec-ps", Json::array({1}), Json::object(), "every program argument must be a string"},
      {"exec-ps", Json::array({"-NoProfile", std::string("npm run build\0; touch x", 23)}), Json::object(),
       "the argument at position 1 contained an unexpected NUL byte"},
      {"exec-ps", std::string("a\0b", 3), Json::object(), "the argument at position 0 contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    auto options = ProcessOptions::fromJson(c.options);
    ASSERT_TRUE(options.ok());
    // The same call the service uses, with the scope check, the argument rules and program
    // location in one step.
    auto plan = planLaunch(scope, c.program, c.args, options.value(), locate);
    std::string got;
    if (plan.ok()) {
      got = plan->program;
      for (const auto& a : plan->args) got += "|" + a;
    } else {
      got = plan.error();
    }
    EXPECT_EQ(got, c.want) << c.program;
  }
}

TEST(OpenTarget, PatternAndPrograms) {
  struct Case {
    const char* target;
    bool accepted;
  };
  const Case cases[] = {
      {"https://a", false},     {"https://ab", true},          {"http://example.com/x", true},
      {"ftp://x", false},       {"https://", false},           {"https://-x", false},
      {"mailto:a@b", true},     {"tel:123", true},             {"tel:1", false},
      {"file:///etc/passwd", false}, {"https://中文", true},   {"https://a\nb", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesShellOpenPattern(c.target), c.accepted) << c.target;
  EXPECT_EQ(checkShellOpenTarget("ftp://x").error(),
            "Scoped command argument at position 0 was found, but failed regex validation "
            "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
  // checkOpenWith accepts only the names it knows and names the program it refuses.
  EXPECT_TRUE(checkOpenWith("xdg-open").ok());
  EXPECT_EQ(checkOpenWith("sh").error(), "unknown program sh");
}

TEST(BoundedQueue, HoldsItsWeightAtMostAndKeepsTheOrder) {
  // Every push weighs 3 against a bound of 10, so at most three items are held at a time.
  BoundedQueue<int> queue(10, 4);
  std::thread producer([&] {
    for (int i = 0; i < 200; ++i) queue.push(i, 3);
    queue.push(-1, 50);  // heavier than the bound: goes in alone
  });
  std::vector<int> got;
  std::size_t most = 0;
  // popRun hands over what is queued; the loop ends at the -1 sentinel.
  while (got.empty() || got.back() != -1) {
    for (int v : queue.popRun()) got.push_back(v);
    most = std::max(most, queue.heldWeight());
  }
  producer.join();
  // Only the lone item of weight 50 can push the held weight above 10, and never past its own
  // weight.
  EXPECT_LE(most, 50u);
  ASSERT_EQ(got.size(), 201u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(got[i], i);
}

TEST(BoundedQueue, AWaitingProducerGoesOnAfterRelease) {
  // A bound of 5, filled by one push of weight 5.
  BoundedQueue<std::string> queue(5);
  queue.push("a", 5);
  auto blocked = std::async(std::launch::async, [&] { queue.push("b", 5); });
  EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);  // full: it waits
  // release wakes the waiting push, and later pushes no longer wait, so c goes in even though
  // nothing has been popped yet.
  queue.release();
  ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
  queue.push("c", 5);  // and nothing waits any more
  std::vector<std::string> got;
  while (got.size() < 3)
    for (auto& v : queue.popRun()) got.push_back(v);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
}

// Collects a spawned program's events.
class Events {
 public:
  // Every offer counts as an attempt, but only events that decide answers Sent are kept and wake a
  // waiter; without decide every event is Sent.
  EventSink sink(std::function<SendOutcome(const Json&)> decide = nullptr) {
    return [this, decide](const Json& event) {
      const SendOutcome outcome = decide ? decide(event) : SendOutcome::Sent;
      std::lock_guard lock(mutex_);
      ++attempts_;
      if (outcome == SendOutcome::Sent) {
        events_.push_back(event);
        changed_.notify_all();
      }
      return outcome;
    };
  }
  // Every event, once "Terminated" has arrived.
  std::vector<Json> untilTerminated(std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    // When the limit passes without Terminated, whatever has arrived is returned, so callers check
    // the last event themselves.
    changed_.wait_for(lock, limit, [this] {
      return !events_.empty() && events_.back()["event"] == "Terminated";
    });
    return events_;
  }
  // The text payloads of the events named stream, such as Stdout, in arrival order.
  std::vector<std::string> lines(const char* stream) {
    std::vector<std::string> out;
    std::lock_guard lock(mutex_);
    for (const auto& e : events_) {
      if (e["event"] == stream) out.push_back(e["payload"].get<std::string>());
    }
    return out;
  }
  int attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Json> events_;
  int attempts_ = 0;
};

class ShellRunTest : public ::testing::Test {
 protected:
  // Once for the suite, as the service's init does.
  static void SetUpTestSuite() { process::ignoreBrokenPipes(); }

  // The helper program runs the steps in order, one step per argument.
  process::LaunchSpec helper(std::vector<std::string> steps) {
    process::LaunchSpec spec;
    spec.program = SHELL_TEST_CHILD;
    spec.args = std::move(steps);
    return spec;
  }
  // Through planLaunch, as the service does, so the options reach the launch.
  Expected<Json> executeNow(const process::LaunchSpec& steps, const char* optionsText = "{}") {
    // One entry named helper that takes any arguments; locate returns cmd as it is.
    const std::vector<ShellScopeEntry> scope = {{"helper", SHELL_TEST_CHILD, true, false}};
    auto options = ProcessOptions::fromJson(Json::parse(optionsText));
    if (!options) return fail(options.error());
    auto spec = planLaunch(scope, "helper", Json(steps.args), options.value(), [](const std::string& c) { return c; });
    if (!spec) return fail(spec.error());
    std::promise<Expected<Json>> done;
    auto future = done.get_future();
    auto started = core_.execute(spec.value(), options.value(), [&](Expected<Json> r) { done.set_value(std::move(r)); });
    if (!started) return fail(started.error());
    // A run that gives no answer within 5 s is reported as timed out instead of holding the test.
    if (future.wait_for(5s) != std::future_status::ready) return fail("timed out");
    return future.get();
  }

  // Shared by every test of the fixture unless the test builds its own core.
  ShellCore core_{ShellCoreOptions{100ms, 1ms, 8}};
};

TEST_F(ShellRunTest, SpawnDeliversLinesThenTerminated) {
  struct Case {
    std::vector<std::string> steps;
    std::vector<std::string> stdoutLines;
    std::vector<std::string> stderrLines;
    const char* exit;
  };
  // The trickle step writes its bytes in pieces yet gives the same lines; the Terminated payload
  // carries the exit code and a null signal.
  const Case cases[] = {
      {{"out:" + hex("a\r\nb")}, {"a\r\n", "b"}, {}, R"({"code":0,"signal":null})"},
      {{"trickle:" + hex("x\ry\r")}, {"x\r", "y\r"}, {}, R"({"code":0,"signal":null})"},
      {{"err:" + hex("oops\n"), "exit:3"}, {}, {"oops\n"}, R"({"code":3,"signal":null})"},
      {{}, {}, {}, R"({"code":0,"signal":null})"},
      {{"lines:3", "exit:1"}, {"line 0\n", "line 1\n", "line 2\n"}, {}, R"({"code":1,"signal":null})"},
  };
  for (const auto& c : cases) {
    Events events;
    auto pid = core_.spawn(helper(c.steps), {}, events.sink());
    ASSERT_TRUE(pid.ok()) << pid.error();
    auto all = events.untilTerminated();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().dump(), std::string(R"({"event":"Terminated","payload":)") + c.exit + "}");
    EXPECT_EQ(events.lines("Stdout"), c.stdoutLines);
    EXPECT_EQ(events.lines("Stderr"), c.stderrLines);
    // One event per line plus Terminated, so no Error event came in between.
    EXPECT_EQ(all.size(), c.stdoutLines.size() + c.stderrLines.size() + 1);
  }
}

TEST_F(ShellRunTest, SpawnConvertsLinesByEncoding) {
  Events bad;
  ASSERT_TRUE(core_.spawn(helper({"out:" + hex("ok\n\xFF\n" "after\n")}), {}, bad.sink()).ok());
  auto all = bad.untilTerminated();
  // The undecodable line becomes an Error event in its place, index 0 being the start of that
  // line, and the run goes on: ok, Error, after, Terminated.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].dump(), R"({"event":"Error","payload":"invalid utf-8 sequence of 1 bytes from index 0"})");
  EXPECT_EQ(bad.lines("Stdout"), (std::vector<std::string>{"ok\n", "after\n"}));

  Events gbk;
  auto options = ProcessOptions::fromJson(Json::parse(R"({"encoding":"gbk"})"));
  ASSERT_TRUE(core_.spawn(helper({"out:" + hex("\xD6\xD0\xCE\xC4\n")}), options.value(), gbk.sink()).ok());
  gbk.untilTerminated();
  EXPECT_EQ(gbk.lines("Stdout"), std::vector<std::string>{"中文\n"});

  Events raw;
  auto rawOptions = ProcessOptions::fromJson(Json::parse(R"({"encoding":"raw"})"));
  ASSERT_TRUE(core_.spawn(helper({"out:" + hex("\x01\xFF")}), rawOptions.value(), raw.sink()).ok());
  auto rawEvents = raw.untilTerminated();
  // Raw output gives byte arrays; these bytes have no newline and arrive as one Stdout event
  // before Terminated.
  ASSERT_EQ(rawEvents.size(), 2u);
  EXPECT_EQ(rawEvents[0].dump(), R"({"event":"Stdout","payload":[1,255]})");
}

TEST_F(ShellRunTest, KillEndsTheGroupAndIsQuietAfterwards) {
  Events events;
  // The grandchild shares the helper's process group, so the kill must end both.
  auto pid = core_.spawn(helper({"grandchild:10000", "out:" + hex("up\n"), "sleep:10000"}), {}, events.sink());
  ASSERT_TRUE(pid.ok());
  EXPECT_TRUE(core_.isRunning(*pid));
  core_.kill(*pid);
  // kill takes the run out of the table at once, before its Terminated has arrived.
  EXPECT_FALSE(core_.isRunning(*pid));
  auto all = events.untilTerminated(3s);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().dump(), R"({"event":"Terminated","payload":{"code":null,"signal":9}})");
  // No member of the group is left once the killed ones are reaped (which may lag under load).
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (::kill(-*pid, 0) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // Signal 0 sent to the negative pid only probes the group; -1 means no member of it is left.
  EXPECT_EQ(::kill(-*pid, 0), -1);
  // A second kill of the same pid and a kill of an unknown pid add no events.
  core_.kill(*pid);
  core_.kill(999999);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(events.untilTerminated().size(), all.size());
}

// Linux signals a child when the thread that made it ends, not only the process;
// a run started from a thread that is gone by then must go on.
TEST_F(ShellRunTest, ChildrenEndWithTheHostNotWithTheThreadThatStartedThem) {
  std::promise<Expected<Json>> done;
  auto future = done.get_future();
  std::thread([&] {
    // The starting thread is joined before the 300 ms sleep is over, and the run must still exit
    // with code 0.
    auto started = core_.execute(helper({"sleep:300", "pdeathsig"}), {}, [&](Expected<Json> r) { done.set_value(std::move(r)); });
    if (!started) done.set_value(fail(started.error()));
  }).join();
  ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
  auto output = future.get();
  ASSERT_TRUE(output.ok()) << output.error();
  // The pdeathsig step prints 9 for a run that ends with the host.
  EXPECT_EQ(output->dump(), R"({"code":0,"signal":null,"stdout":"9","stderr":""})");

  // A program the user opens (a browser) outlives the tool.
  process::LaunchSpec opened = helper({"pdeathsig"});
  // Launched straight through launchChild without ShellCore, so the test reads stdout to end of
  // file, closes both pipes and reaps the child itself.
  opened.endsWithHost = false;
  process::ChildStarter starter;
  auto child = process::launchChild(starter, opened);
  ASSERT_TRUE(child.ok()) << child.error();
  std::string text;
  char buf[64];
  ssize_t n;
  while ((n = ::read(child->stdoutFd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(child->stdoutFd);
  ::close(child->stderrFd);
  ::waitpid(child->pid, nullptr, 0);
  // With endsWithHost false the same step prints 0 instead of 9.
  EXPECT_EQ(text, "0");
}

TEST_F(ShellRunTest, AGrandchildHoldingThePipesDoesNotKeepTheRunOpen) {
  // The grandchild holds the pipes for 20 s; a run that waited for it would blow the 10 s bounds.
  Events events;
  // The grandchild keeps the pipes open for 20 s, past the 10 s wait, so Terminated must follow
  // the helper's own exit, not the pipes closing.
  auto pid = core_.spawn(helper({"grandchild:20000", "out:" + hex("done\n")}), {}, events.sink());
  ASSERT_TRUE(pid.ok());
  auto all = events.untilTerminated(10s);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back()["event"], "Terminated");
  EXPECT_EQ(events.lines("Stdout"), std::vector<std::string>{"done\n"});

  const std::vector<std::string> steps = {"grandchild:20000", "pid"};
  std::promise<Expected<Json>> done;
  auto future = done.get_future();
  process::LaunchSpec spec = helper(steps);
  // The same holds for execute, whose pid step prints the helper's pid as its stdout.
  ASSERT_TRUE(core_.execute(spec, {}, [&](Expected<Json> r) { done.set_value(std::move(r)); }).ok());
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  auto output = future.get();
  ASSERT_TRUE(output.ok()) << output.error();
  // The helper's pid is also its group id, which lets the cleanup below reach its grandchild.
  const pid_t executed = std::stoi((*output)["stdout"].get<std::string>());
  // Both grandchildren are still alive in their groups, so the group ids are still theirs.
  ::kill(-*pid, SIGKILL);
  ::kill(-executed, SIGKILL);
}

TEST_F(ShellRunTest, StdinWriteReachesTheProgram) {
  Events events;
  auto pid = core_.spawn(helper({"cat"}), {}, events.sink());
  ASSERT_TRUE(pid.ok());
  ASSERT_TRUE(core_.writeStdin(*pid, "你好\n").ok());
  // Gives cat time to echo the line before the kill ends it.
  std::this_thread::sleep_for(100ms);
  core_.kill(*pid);
  events.untilTerminated();
  EXPECT_EQ(events.lines("Stdout"), std::vector<std::string>{"你好\n"});
  EXPECT_TRUE(core_.writeStdin(424242, "x").ok());  // unknown ids do nothing
}

TEST_F(ShellRunTest, StdinWritesNeverWaitForTheProgram) {
  // A program that never reads: the pipe and then the backlog fill, after which
  // writes fail with a clear text instead of holding the calling thread.
  Events idle;
  auto sleeper = core_.spawn(helper({"sleep:10000"}), {}, idle.sink());
  ASSERT_TRUE(sleeper.ok());
  // 40 writes of 64 KiB, 2.5 MiB in all, more than the pipe and the backlog hold for a program
  // that never reads.
  const std::string chunk(64 * 1024, 'x');
  auto writes = std::async(std::launch::async, [&] {
    std::vector<std::string> failures;
    for (int i = 0; i < 40; ++i) {
      auto r = core_.writeStdin(*sleeper, chunk);
      if (!r.ok()) failures.push_back(r.error());
    }
    return failures;
  });
  ASSERT_EQ(writes.wait_for(10s), std::future_status::ready) << "a write waited for the program";
  const auto failures = writes.get();
  ASSERT_FALSE(failures.empty());
  // rfind at position 0 tests the prefix; the rest of the text is not fixed.
  EXPECT_EQ(failures.front().rfind("the program is not reading its standard input: ", 0), 0u) << failures.front();
  core_.kill(*sleeper);
  idle.untilTerminated();

  // A program that reads gets everything, in order, even past what the pipe holds at once.
  Events echoed;
  auto cat = core_.spawn(helper({"cat"}), {}, echoed.sink());
  ASSERT_TRUE(cat.ok());
  std::string sent;
  // 3000 lines of about 110 bytes, some 330 KB, written in one call.
  for (int i = 0; i < 3000; ++i) sent += "line " + std::to_string(i) + " " + std::string(100, 'y') + "\n";
  ASSERT_TRUE(core_.writeStdin(*cat, sent).ok());
  std::string got;
  // Polls every 20 ms for up to 10 s, rebuilding the text from all the Stdout lines each time.
  for (int i = 0; i < 500 && got.size() < sent.size(); ++i) {
    std::this_thread::sleep_for(20ms);
    got.clear();
    for (const auto& line : echoed.lines("Stdout")) got += line;
  }
  core_.kill(*cat);
  echoed.untilTerminated();
  EXPECT_EQ(got, sent);
}

TEST_F(ShellRunTest, ForwardingRetriesUntilSentAndStopsWhenThePageIsGone) {
  Events retried;
  int refusals = 2;
  // Two Retry answers, then Sent for everything after them.
  ASSERT_TRUE(core_.spawn(helper({"lines:2"}), {}, retried.sink([&](const Json&) {
                  return refusals-- > 0 ? SendOutcome::Retry : SendOutcome::Sent;
                })).ok());
  retried.untilTerminated();
  EXPECT_EQ(retried.lines("Stdout"), (std::vector<std::string>{"line 0\n", "line 1\n"}));
  EXPECT_EQ(retried.attempts(), 5);

  Events gone;
  // Gone on the first event stops all forwarding, Terminated included.
  auto pid = core_.spawn(helper({"lines:500"}), {}, gone.sink([](const Json&) { return SendOutcome::Gone; }));
  ASSERT_TRUE(pid.ok());
  for (int i = 0; i < 200 && core_.isRunning(*pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(core_.isRunning(*pid));  // the run still ends and leaves the table
  // Only that first event was ever offered.
  EXPECT_EQ(gone.attempts(), 1);
}

TEST_F(ShellRunTest, ExecuteCollectsOutputAndHonoursOptions) {
  const auto tmp = std::filesystem::temp_directory_path().string();
  ::setenv("TAVRIN_SHELL_TEST", "inherited", 1);
  struct Case {
    std::vector<std::string> steps;
    std::string options;
    std::string want;
  };
  // env null clears the environment, so the variable reads as <unset>, while an env object adds to
  // the inherited one. The cat run ends with empty output although nothing was written to it.
  const Case cases[] = {
      {{"out:" + hex("hi"), "err:" + hex("warn"), "exit:2"}, "{}",
       R"({"code":2,"signal":null,"stdout":"hi","stderr":"warn"})"},
      {{"out:" + hex("\xD6\xD0")}, R"({"encoding":"gbk"})", R"({"code":0,"signal":null,"stdout":"中","stderr":""})"},
      {{"out:" + hex("\xD6\xD0")}, "{}", "invalid utf-8 sequence of 1 bytes from index 0"},
      {{"out:" + hex("a\xE4")}, "{}", "incomplete utf-8 byte sequence from index 1"},
      {{"out:" + hex(std::string("\x00\x7F", 2))}, R"({"encoding":"raw"})", R"({"code":0,"signal":null,"stdout":[0,127],"stderr":[]})"},
      {{"cwd"}, R"({"cwd":")" + tmp + R"("})", R"({"code":0,"signal":null,"stdout":")" + tmp + R"(","stderr":""})"},
      {{"env:TAVRIN_SHELL_TEST"}, "{}", R"({"code":0,"signal":null,"stdout":"inherited","stderr":""})"},
      {{"env:TAVRIN_SHELL_TEST"}, R"({"env":{"TAVRIN_SHELL_TEST":"given"}})",
       R"({"code":0,"signal":null,"stdout":"given","stderr":""})"},
      {{"env:TAVRIN_SHELL_TEST"}, R"({"env":null})", R"({"code":0,"signal":null,"stdout":"<unset>","stderr":""})"},
      {{"sigpipe", "fds"}, "{}", R"({"code":0,"signal":null,"stdout":"default0","stderr":""})"},
      // the host keeps reading stdout while stderr fills far beyond a pipe's buffer
      {{"bulk-err:300000", "out:" + hex("end")}, "{}", ""},
      {{"cat"}, "{}", R"({"code":0,"signal":null,"stdout":"","stderr":""})"},
  };
  for (const auto& c : cases) {
    auto output = executeNow(helper(c.steps), c.options.c_str());
    const std::string got = output.ok() ? output->dump() : output.error();
    // An empty want marks the bulk case, which is checked by sizes instead of by full text.
    if (c.want.empty()) {
      ASSERT_TRUE(output.ok()) << got;
      EXPECT_EQ((*output)["stdout"], "end");
      EXPECT_EQ((*output)["stderr"].get<std::string>().size(), 300000u);
    } else {
      EXPECT_EQ(got, c.want) << c.steps[0];
    }
  }
  process::LaunchSpec missing;
  missing.program = "/no/such/program";
  // A path that does not exist and a bare name that is not found give the same error, from execute
  // and from spawn alike.
  EXPECT_EQ(core_.execute(missing, {}, [](Expected<Json>) {}).error(), "No such file or directory (os error 2)");
  missing.program = "no-such-program-anywhere";
  EXPECT_EQ(core_.spawn(missing, {}, [](const Json&) { return SendOutcome::Sent; }).error(),
            "No such file or directory (os error 2)");
}

TEST_F(ShellRunTest, KillAllEndsEveryRunningProgram) {
  Events a, b;
  auto pa = core_.spawn(helper({"sleep:10000"}), {}, a.sink());
  auto pb = core_.spawn(helper({"sleep:10000"}), {}, b.sink());
  ASSERT_TRUE(pa.ok() && pb.ok());
  std::promise<Expected<Json>> done;
  ASSERT_TRUE(core_.execute(helper({"sleep:10000"}), {}, [&](Expected<Json> r) { done.set_value(std::move(r)); }).ok());
  // killAll ends the two streamed runs and the run to completion, each with signal 9.
  core_.killAll();
  EXPECT_EQ(a.untilTerminated(2s).back()["payload"]["signal"], 9);
  EXPECT_EQ(b.untilTerminated(2s).back()["payload"]["signal"], 9);
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(future.get()->at("signal"), 9);
}

// The state letter of /proc/<pid>/stat ('Z' once it has exited), or 0 when it is gone.
char processState(pid_t pid) {
  std::string text;
  try {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return 0;  // it went while being read
  }
  // The command name sits in parentheses and may itself hold ')', so the last ')' is used; the
  // state letter follows it after one space.
  const auto close = text.rfind(')');
  // Empty text, as when the file no longer exists, gives 0.
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// A page that takes nothing until it is let go.
struct StalledPage {
  // Atomic because the sink reads it on a thread of ShellCore while the test thread clears it.
  std::atomic<bool> stalled{true};
  Events events;
  EventSink sink() {
    return events.sink([this](const Json&) { return stalled ? SendOutcome::Retry : SendOutcome::Sent; });
  }
  // Polls attempts every 1 ms for up to 10 s, so a slow start still lets the test go on.
  void waitForRetries(int n) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (events.attempts() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
};

TEST_F(ShellRunTest, AStalledPageStopsTheReadingAndNothingIsLost) {
  // This core has a larger queue bound than the fixture's.
  ShellCore core(ShellCoreOptions{100ms, 1ms, 64 * 1024});
  StalledPage page;
  auto pid = core.spawn(helper({"lines:200000", "exit:3"}), {}, page.sink());
  ASSERT_TRUE(pid.ok()) << pid.error();
  // 2.5 MB of lines against 64 KiB of queue and a pipe: unread, the program cannot finish.
  page.waitForRetries(100);
  // The program is blocked on its output: neither exited ('Z') nor gone (0).
  EXPECT_NE(processState(*pid), 'Z');
  EXPECT_NE(processState(*pid), 0);
  page.stalled = false;
  auto all = page.events.untilTerminated(60s);
  // Every line arrives, in order, followed by Terminated with exit code 3.
  ASSERT_EQ(all.size(), 200001u);
  for (std::size_t i = 0; i < 200000; ++i)
    ASSERT_EQ(all[i].dump(), R"({"event":"Stdout","payload":"line )" + std::to_string(i) + R"(\n"})") << i;
  EXPECT_EQ(all.back().dump(), R"({"event":"Terminated","payload":{"code":3,"signal":null}})");
}

TEST_F(ShellRunTest, KillOrExitReleasesTheReadersOfAStalledPage) {
  // The same run is ended once by kill and once by killAll.
  for (const bool exiting : {false, true}) {
    ShellCore core(ShellCoreOptions{100ms, 1ms, 64 * 1024});
    StalledPage page;
    auto pid = core.spawn(helper({"lines:200000"}), {}, page.sink());
    ASSERT_TRUE(pid.ok()) << pid.error();
    page.waitForRetries(20);
    if (exiting) core.killAll();
    else core.kill(*pid);
    // Reaped although the page still takes nothing: the readers did not wait for it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (processState(*pid) != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // 0 means reaped: the readers let go of the pipes although the page still refused every event.
    EXPECT_EQ(processState(*pid), 0) << (exiting ? "exit" : "kill");
    page.stalled = false;
    auto all = page.events.untilTerminated(30s);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().dump(), R"({"event":"Terminated","payload":{"code":null,"signal":9}})");
    // What was read, in order; the last line may be cut where the kill came.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      const std::string want = "line " + std::to_string(i) + "\n";
      const std::string got = all[i]["payload"].get<std::string>();
      // The lines before the last one read are whole; the last may be a prefix of its line.
      ASSERT_TRUE(i + 2 < all.size() ? got == want : want.rfind(got, 0) == 0) << i << ": " << got;
    }
  }
}

}  // namespace
// Threads of this process, from /proc.
std::size_t processThreads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The exit event: whatever still runs (streamed to a page that takes nothing, run to
// its end, fed input) ends, every thread that served it is joined, and nothing starts after.
TEST_F(ShellRunTest, StopEndsEveryProgramAndJoinsEveryThreadOfIt) {
  // Counted before the core exists, to check that the core leaves no threads behind.
  const std::size_t before = processThreads();
  std::vector<pid_t> pids;
  std::promise<Expected<Json>> executed;
  {
    ShellCore core(ShellCoreOptions{100ms, 1ms, 64 * 1024});
    StalledPage stalled;
    Events fed;
    auto lines = core.spawn(helper({"lines:200000"}), {}, stalled.sink());
    auto cat = core.spawn(helper({"cat"}), {}, fed.sink());
    ASSERT_TRUE(lines.ok() && cat.ok());
    // 256 KiB of input, so the writer still holds data when stop comes.
    ASSERT_TRUE(core.writeStdin(*cat, std::string(1 << 18, 'x')).ok());  // more than the pipe takes
    ASSERT_TRUE(core.execute(helper({"sleep:10000"}), {}, [&](Expected<Json> r) { executed.set_value(std::move(r)); }).ok());
    pids = {*lines, *cat};
    stalled.waitForRetries(5);
    core.stop();  // the page still takes nothing
    // After stop, both spawned programs are gone from /proc.
    for (pid_t pid : pids) EXPECT_EQ(processState(pid), 0) << pid;
    // Once stopped, the core refuses new launches with kStarterStopped.
    EXPECT_EQ(core.spawn(helper({"sleep:10"}), {}, fed.sink()).error(), process::kStarterStopped);
    EXPECT_EQ(core.execute(helper({"sleep:10"}), {}, [](Expected<Json>) {}).error(), process::kStarterStopped);
  }
  auto output = executed.get_future();
  // The execute callback has already run, so a zero wait finds it ready, with signal 9.
  ASSERT_EQ(output.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(output.get()->at("signal"), 9);
  // No thread started by the core outlives it.
  EXPECT_EQ(processThreads(), before);
}

}  // namespace tavrin::services::shell
