#include <gtest/gtest.h>

#include <vector>

#include "change_log.h"
#include "frame_diff.h"

namespace latency {
namespace {

// A grab of `width` x `height` 4-byte pixels with rows padded to `stride`, all zero.
struct Grab {
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
  Grab(int w, int h, int padding = 8) : width(w), height(h), stride(w * 4 + padding), bytes(std::size_t(stride) * h) {}
  void set(int x, int y, std::uint8_t value) { bytes[std::size_t(y) * stride + std::size_t(x) * 4 + 1] = value; }
  Pixels pixels() const { return Pixels{bytes.data(), stride, width, height, 4}; }
};

TEST(Mask, SeesAChangeOnlyWhereItLooks) {
  struct Case {
    const char* name;
    Rect area;
    std::vector<Rect> excluded;
    int x, y;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"whole grab, a corner pixel", {0, 0, 20, 10}, {}, 19, 9, true},
      {"whole grab, the first pixel", {0, 0, 20, 10}, {}, 0, 0, true},
      {"inside an excluded caret", {0, 0, 20, 10}, {{5, 2, 2, 6}}, 6, 4, false},
      {"beside the excluded caret", {0, 0, 20, 10}, {{5, 2, 2, 6}}, 7, 4, true},
      {"below the excluded caret", {0, 0, 20, 10}, {{5, 2, 2, 6}}, 6, 8, true},
      {"between two exclusions on one row", {0, 0, 20, 10}, {{0, 0, 5, 10}, {8, 0, 12, 10}}, 6, 3, true},
      {"under overlapping exclusions", {0, 0, 20, 10}, {{2, 0, 6, 10}, {4, 0, 6, 10}}, 9, 3, false},
      {"outside a part", {10, 0, 10, 5}, {}, 3, 3, false},
      {"inside a part", {10, 0, 10, 5}, {}, 12, 4, true},
      {"a part running off the grab", {15, 5, 30, 30}, {}, 19, 9, true},
      {"in the row padding", {0, 0, 20, 10}, {}, -1, 0, false},
  };
  for (const Case& c : cases) {
    Grab before(20, 10), after(20, 10);
    if (c.x >= 0) after.set(c.x, c.y, 200);
    else after.bytes[std::size_t(20 * 4 + 1)] = 200;  // padding of row 0
    const Mask mask(20, 10, c.area, c.excluded);
    EXPECT_EQ(mask.differs(before.pixels(), after.pixels()), c.seen) << c.name;
    EXPECT_FALSE(mask.differs(before.pixels(), before.pixels())) << c.name;
  }
}

TEST(Mask, CountsThePixelsItCompares) {
  EXPECT_EQ(Mask(20, 10, {0, 0, 20, 10}).pixels(), 200);
  EXPECT_EQ(Mask(20, 10, {0, 0, 20, 10}, {{5, 2, 2, 6}}).pixels(), 188);
  EXPECT_EQ(Mask(20, 10, {-5, -5, 10, 10}).pixels(), 25);
  EXPECT_EQ(Mask(20, 10, {0, 0, 20, 10}, {{-10, -10, 100, 100}}).pixels(), 0);
}

TEST(ChangeLog, GroupsChangesIntoRepaintsAndSettles) {
  ChangeLog log(300, 50);
  EXPECT_FALSE(log.settled(1000));  // nothing changed yet
  for (double at : {0.0, 5.0, 10.0}) log.grabbed(at, false);
  for (double at : {20.0, 30.0, 75.0, 200.0, 240.0}) log.grabbed(at, true);
  log.grabbed(260, false);
  EXPECT_EQ(log.firstMs(), 20);
  EXPECT_EQ(log.lastMs(), 240);
  EXPECT_EQ(log.changes(), 5);
  EXPECT_EQ(log.bursts(), 2);  // 20–75 (gaps under 50) and 200–240
  EXPECT_EQ(log.grabs(), 9);
  EXPECT_FALSE(log.settled(500));
  EXPECT_TRUE(log.settled(540));
}

}  // namespace
}  // namespace latency
