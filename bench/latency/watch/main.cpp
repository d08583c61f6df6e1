// click-watch: the latency benchmark's eyes and hands on the X display. It clicks (or
// drags, or presses a key) through XTest where a person would, then polls the pixels
// of the screen region the action changes until they have been still for a while,
// and answers the time from the input to the region's last change.
//
// One command a line on standard input, one JSON line answered on standard output
// ({"ok":true,...} or {"ok":false,"error":...}); coordinates are the root window's:
//   screen                                   the root's size, whether grabs use MIT-SHM
//   locate PID                               the largest viewable window of PID
//   move WINDOW X Y                          moves a top-level window
//   click WINDOW X Y          RX RY RW RH STILL_MS DEADLINE_MS
//   drag WINDOW X1 Y1 X2 Y2   RX RY RW RH STILL_MS DEADLINE_MS   (timed from the release)
//   key WINDOW KEYSYM         RX RY RW RH STILL_MS DEADLINE_MS
// Before each input the window is made active, the pointer put in place and the region
// left to settle, so hover and focus repaints are not counted.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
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

// Grabs until the region has not changed for `stillMs`; leaves the last grab in `last`.
double waitStill(X11Screen& screen, const Rect& region, double stillMs, double limitMs, std::vector<std::uint8_t>& last,
                 const std::string& what) {
  std::string error;
  std::vector<std::uint8_t> next;
  const auto t0 = Clock::now();
  if (!screen.grab(region, last, error)) throw Failure{what + ": " + error};
  double changedAt = 0;
  double grabMs = 0;
  for (;;) {
    pauseAfterGrab(grabMs);
    const double at = msSince(t0);
    if (!screen.grab(region, next, error)) throw Failure{what + ": " + error};
    grabMs = msSince(t0) - at;
    if (next != last) {
      changedAt = at;
      last.swap(next);
    }
    if (at - changedAt >= stillMs) return at;
    if (at > limitMs)
      throw Failure{what + ": the region was still changing after " + std::to_string(int(limitMs)) + " ms"};
  }
}

// Polls the region from `t0` (the input) until it has settled after at least one change.
Json watch(X11Screen& screen, const Rect& region, std::vector<std::uint8_t> previous, Clock::time_point t0,
           double stillMs, double deadlineMs) {
  ChangeLog log(stillMs, kBurstGapMs);
  std::vector<std::uint8_t> next;
  std::string error;
  double grabCost = 0;
  for (;;) {
    const double at = msSince(t0);
    if (!screen.grab(region, next, error)) throw Failure{"watching the region: " + error};
    const double grabMs = msSince(t0) - at;
    grabCost += grabMs;
    const bool changed = next != previous;
    if (changed) previous.swap(next);
    log.grabbed(at, changed);
    const double now = msSince(t0);
    if (log.settled(now)) break;
    if (now > deadlineMs) {
      if (log.changes() == 0) throw Failure{"the region did not change within " + std::to_string(int(deadlineMs)) + " ms"};
      throw Failure{"the region was still changing " + std::to_string(int(deadlineMs)) + " ms after the input (" +
                    std::to_string(log.changes()) + " changes, the last at " + std::to_string(int(log.lastMs())) +
                    " ms)"};
    }
    pauseAfterGrab(grabMs);
  }
  return {{"ok", true},
          {"settledMs", log.lastMs()},
          {"firstMs", log.firstMs()},
          {"changes", log.changes()},
          {"bursts", log.bursts()},
          {"grabs", log.grabs()},
          {"grabMs", grabCost / log.grabs()},
          {"changesAt", log.times()}};
}

struct Watched {
  Rect region;
  double stillMs = 300;
  double deadlineMs = 10000;
};

Watched readWatched(std::istream& in) {
  Watched w;
  if (!(in >> w.region.x >> w.region.y >> w.region.width >> w.region.height >> w.stillMs >> w.deadlineMs))
    throw Failure{"expected RX RY RW RH STILL_MS DEADLINE_MS"};
  return w;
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
  if (verb != "click" && verb != "drag" && verb != "key") throw Failure{"unknown command: " + verb};

  unsigned long window = 0;
  int x = 0, y = 0, x2 = 0, y2 = 0;
  std::string keyName;
  if (!(in >> window)) throw Failure{"expected the window id after " + verb};
  if (verb == "key" ? !(in >> keyName) : !(in >> x >> y)) throw Failure{"expected the input's place after " + verb};
  if (verb == "drag" && !(in >> x2 >> y2)) throw Failure{"expected the drag's end"};
  const Watched w = readWatched(in);

  if (window) screen.activate(window);
  if (verb != "key") screen.pointerTo(x, y);
  screen.sync();
  std::vector<std::uint8_t> before;
  const double prepared = waitStill(screen, w.region, w.stillMs, kPrepareLimitMs, before, "before the " + verb);
  if (verb == "drag") {
    screen.button(1, true);
    screen.sync();
    for (int i = 1; i <= kDragSteps; ++i) {
      pause(kDragStepMs);
      screen.pointerTo(x + (x2 - x) * i / kDragSteps, y + (y2 - y) * i / kDragSteps);
      screen.sync();
    }
    waitStill(screen, w.region, w.stillMs, kPrepareLimitMs, before, "during the drag");
  }
  const auto t0 = Clock::now();
  if (verb == "click") {
    screen.button(1, true);
    screen.button(1, false);
  } else if (verb == "drag") {
    screen.button(1, false);
  } else {
    if (!screen.key(keyName, true)) throw Failure{"unknown key " + keyName};
    screen.key(keyName, false);
  }
  screen.sync();
  Json result = watch(screen, w.region, std::move(before), t0, w.stillMs, w.deadlineMs);
  result["preparedMs"] = prepared;
  return result;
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
