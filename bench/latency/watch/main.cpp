// click-watch: the benchmarks' eyes and hands on the X display. It clicks (or drags,
// or presses a key) through XTest where a person would, then polls the pixels of the
// screen region the action may change (the whole window, as a rule) until they have
// been still for a while, and answers the time from the input to the first and the
// last change, the repaints (bursts of changes), and the same for named parts.
//
// One command a line on standard input, one JSON line answered on standard output
// ({"ok":true,...} or {"ok":false,"error":...}); coordinates are the root window's:
//   screen             the root's size, whether grabs use MIT-SHM
//   locate PID         the largest viewable window of PID
//   move WINDOW X Y    moves a top-level window
//   tap X Y            a click there, nothing watched
//   act JSON           {"window", "input": {"kind": "click", "x", "y"} | {"kind": "drag",
//                      "from": {x, y}, "to": {x, y}} (timed from the release) | {"kind": "key",
//                      "name"}, "region": {x, y, width, height}, "exclude": [rect...],
//                      "parts": {NAME: {"rect", "exclude"}}, "stillMs", "deadlineMs"}
// Before each input the window is made active, the pointer put in place and the region
// left to settle, so hover and focus repaints are not counted. Excluded rectangles are
// left out of every comparison; a part's own ones only out of that part's.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "change_log.h"
#include "x11_screen.h"

namespace latency {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Between two grabs at least this, and twice the last grab's cost: the watch takes at most a
// third of a core from the page it watches (the machine may have only two).
constexpr double kPollGapMs = 3;
constexpr double kBurstGapMs = 50;    // changes closer than this are one repaint
constexpr double kPrepareLimitMs = 6000;
constexpr int kDragSteps = 12;
constexpr double kDragStepMs = 16;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
void pause(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }
void pauseAfterGrab(double grabMs) { pause(std::max(kPollGapMs, 2 * grabMs)); }

struct Failure {
  std::string message;
};

struct Part {
  std::string name;
  Mask mask;
  ChangeLog log;
  bool changed = false;  // in the last grab
};

// The region's grabs, alternating between the screen's two slots, compared under the masks.
class Watcher {
 public:
  Watcher(X11Screen& screen, const Rect& region, const std::vector<Rect>& excluded, std::vector<Part> parts,
          double stillMs)
      : screen_(screen),
        region_(region),
        whole_(region.width, region.height, Rect{0, 0, region.width, region.height}, excluded),
        parts_(std::move(parts)),
        stillMs_(stillMs) {}

  // A new grab; true when it differs from the one before (the first grab differs from nothing).
  bool grab(const std::string& what) {
    std::string error;
    const auto next = screen_.grab(region_, slot_, error);
    if (!next) throw Failure{what + ": " + error};
    const bool changed = !last_ || whole_.differs(*last_, *next);
    if (changed) {
      if (last_ && track_)
        for (Part& part : parts_) part.changed = part.mask.differs(*last_, *next);
      last_ = next;
      slot_ ^= 1;
    } else if (track_) {
      for (Part& part : parts_) part.changed = false;
    }
    return changed;
  }

  // Grabs until nothing has changed for `stillMs`.
  double waitStill(double limitMs, const std::string& what) {
    const auto t0 = Clock::now();
    grab(what);
    double changedAt = 0, grabMs = 0;
    for (;;) {
      pauseAfterGrab(grabMs);
      const double at = msSince(t0);
      const bool changed = grab(what);
      grabMs = msSince(t0) - at;
      if (changed) changedAt = at;
      if (at - changedAt >= stillMs_) return at;
      if (at > limitMs) throw Failure{what + ": the window was still changing after " + std::to_string(int(limitMs)) + " ms"};
    }
  }

  // Polls from `t0` (the input) until the region has settled after at least one change.
  Json watch(Clock::time_point t0, double deadlineMs) {
    ChangeLog log(stillMs_, kBurstGapMs);
    for (Part& part : parts_) part.log = ChangeLog(stillMs_, kBurstGapMs);
    track_ = true;
    double grabCost = 0;
    for (;;) {
      const double at = msSince(t0);
      const bool changed = grab("watching the window");
      const double grabMs = msSince(t0) - at;
      grabCost += grabMs;
      log.grabbed(at, changed);
      for (Part& part : parts_) part.log.grabbed(at, changed && part.changed);
      const double now = msSince(t0);
      if (log.settled(now)) break;
      if (now > deadlineMs) {
        if (log.changes() == 0) throw Failure{"the window did not change within " + std::to_string(int(deadlineMs)) + " ms"};
        throw Failure{"the window was still changing " + std::to_string(int(deadlineMs)) + " ms after the input (" +
                      std::to_string(log.changes()) + " changes, the last at " + std::to_string(int(log.lastMs())) +
                      " ms)"};
      }
      pauseAfterGrab(grabMs);
    }
    Json parts = Json::object();
    for (const Part& part : parts_) {
      const ChangeLog& p = part.log;
      parts[part.name] = {{"changes", p.changes()}, {"bursts", p.bursts()}, {"changesAt", p.times()}};
      if (p.changes() > 0) {
        parts[part.name]["firstMs"] = p.firstMs();
        parts[part.name]["lastMs"] = p.lastMs();
      }
    }
    return {{"ok", true},
            {"settledMs", log.lastMs()},
            {"firstMs", log.firstMs()},
            {"changes", log.changes()},
            {"bursts", log.bursts()},
            {"grabs", log.grabs()},
            {"grabMs", grabCost / log.grabs()},
            {"comparedPixels", whole_.pixels()},
            {"changesAt", log.times()},
            {"parts", parts}};
  }

 private:
  X11Screen& screen_;
  Rect region_;
  Mask whole_;
  std::vector<Part> parts_;
  double stillMs_;
  std::optional<Pixels> last_;
  int slot_ = 0;
  bool track_ = false;
};

Rect rectOf(const Json& j) {
  return Rect{j.at("x").get<int>(), j.at("y").get<int>(), j.at("width").get<int>(), j.at("height").get<int>()};
}

// Rectangles in root coordinates made relative to `origin`.
std::vector<Rect> rectsIn(const Json& list, const Rect& origin) {
  std::vector<Rect> out;
  if (list.is_array())
    for (const Json& j : list) {
      Rect r = rectOf(j);
      r.x -= origin.x;
      r.y -= origin.y;
      out.push_back(r);
    }
  return out;
}

Json act(X11Screen& screen, const Json& command) {
  const Rect region = rectOf(command.at("region"));
  const std::vector<Rect> excluded = rectsIn(command.value("exclude", Json::array()), region);
  std::vector<Part> parts;
  const Json named = command.value("parts", Json::object());
  for (const auto& [name, part] : named.items()) {
    Rect area = rectOf(part.at("rect"));
    area.x -= region.x;
    area.y -= region.y;
    std::vector<Rect> cut = excluded;
    for (const Rect& r : rectsIn(part.value("exclude", Json::array()), region)) cut.push_back(r);
    parts.push_back(Part{name, Mask(region.width, region.height, area, cut), ChangeLog(0, 0)});
  }
  const double stillMs = command.value("stillMs", 300.0);
  const double deadlineMs = command.value("deadlineMs", 10000.0);
  const Json& input = command.at("input");
  const std::string kind = input.at("kind");
  Watcher watcher(screen, region, excluded, std::move(parts), stillMs);

  if (const auto window = command.value("window", 0UL)) screen.activate(window);
  if (kind == "click") screen.pointerTo(input.at("x"), input.at("y"));
  else if (kind == "drag") screen.pointerTo(input.at("from").at("x"), input.at("from").at("y"));
  else if (kind != "key") throw Failure{"unknown input " + kind};
  screen.sync();
  const double prepared = watcher.waitStill(kPrepareLimitMs, "before the " + kind);
  if (kind == "drag") {
    const int x = input.at("from").at("x"), y = input.at("from").at("y");
    const int x2 = input.at("to").at("x"), y2 = input.at("to").at("y");
    screen.button(1, true);
    screen.sync();
    for (int i = 1; i <= kDragSteps; ++i) {
      pause(kDragStepMs);
      screen.pointerTo(x + (x2 - x) * i / kDragSteps, y + (y2 - y) * i / kDragSteps);
      screen.sync();
    }
    watcher.waitStill(kPrepareLimitMs, "during the drag");
  }
  const auto t0 = Clock::now();
  if (kind == "click") {
    screen.button(1, true);
    screen.button(1, false);
  } else if (kind == "drag") {
    screen.button(1, false);
  } else {
    const std::string name = input.at("name");
    if (!screen.key(name, true)) throw Failure{"unknown key " + name};
    screen.key(name, false);
  }
  screen.sync();
  Json result = watcher.watch(t0, deadlineMs);
  result["preparedMs"] = prepared;
  return result;
}

Json run(X11Screen& screen, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "screen") {
    const Rect size = screen.rootSize();
    return {{"ok", true}, {"width", size.width}, {"height", size.height}, {"shm", screen.usesShm()}};
  }
  if (verb == "locate") {
    unsigned long pid = 0;
    if (!(in >> pid)) throw Failure{"usage: locate PID"};
    const auto place = screen.locate(pid);
    if (!place) throw Failure{"no viewable window of process " + std::to_string(pid)};
    return {{"ok", true}, {"window", place->id}, {"x", place->rect.x}, {"y", place->rect.y},
            {"width", place->rect.width}, {"height", place->rect.height}};
  }
  if (verb == "move") {
    unsigned long window = 0;
    int x = 0, y = 0;
    if (!(in >> window >> x >> y)) throw Failure{"usage: move WINDOW X Y"};
    screen.move(window, x, y);
    return {{"ok", true}};
  }
  if (verb == "tap") {
    int x = 0, y = 0;
    if (!(in >> x >> y)) throw Failure{"usage: tap X Y"};
    screen.tap(x, y);
    return {{"ok", true}};
  }
  if (verb != "act") throw Failure{"unknown command: " + verb};
  try {
    return act(screen, Json::parse(line.substr(line.find("act") + 3)));
  } catch (const Json::exception& e) {
    throw Failure{std::string("act: ") + e.what()};
  }
}

}  // namespace
}  // namespace latency

int main() {
  std::string error;
  auto screen = latency::X11Screen::open(error);
  if (!screen) {
    std::printf("%s\n", nlohmann::json{{"ok", false}, {"error", error}}.dump().c_str());
    return 1;
  }
  std::printf("%s\n", nlohmann::json{{"ok", true}, {"ready", true}}.dump().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    nlohmann::json answer;
    try {
      answer = latency::run(*screen, line);
    } catch (const latency::Failure& failure) {
      answer = {{"ok", false}, {"error", failure.message}};
    }
    std::printf("%s\n", answer.dump().c_str());
    std::fflush(stdout);
  }
  return 0;
}
