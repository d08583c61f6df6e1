// Whether two grabs of one screen region differ inside an area, leaving out
// rectangles that change by themselves. The spans to compare are worked out once,
// so a grab of a whole window is compared with a few memcmp calls per row.
#pragma once

#include <cstdint>
#include <vector>

namespace latency {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A grab's pixels: `height` rows of `stride` bytes, `bytesPerPixel` per pixel.
struct Pixels {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;
};

class Mask {
 public:
  // `area` and `excluded` relative to the grab of `width` x `height`; both are clipped to it.
  Mask(int width, int height, const Rect& area, const std::vector<Rect>& excluded = {});

  bool differs(const Pixels& a, const Pixels& b) const;
  // Pixels compared (the area less what is excluded).
  long pixels() const { return pixels_; }

 private:
  struct Span {
    int y;
    int x0;
    int x1;
  };
  std::vector<Span> spans_;
  long pixels_ = 0;
};

}  // namespace latency
