#include "frame_diff.h"

#include <algorithm>
#include <cstring>

namespace latency {

Mask::Mask(int width, int height, const Rect& area, const std::vector<Rect>& excluded) {
  const int top = std::max(0, area.y), bottom = std::min(height, area.y + area.height);
  const int left = std::max(0, area.x), right = std::min(width, area.x + area.width);
  std::vector<std::pair<int, int>> cuts;
  for (int y = top; y < bottom; ++y) {
    cuts.clear();
    for (const Rect& e : excluded)
      if (y >= e.y && y < e.y + e.height && e.width > 0) cuts.emplace_back(e.x, e.x + e.width);
    std::sort(cuts.begin(), cuts.end());
    int x = left;
    for (const auto& [from, to] : cuts) {
      if (from > x) {
        const int end = std::min(from, right);
        if (end > x) spans_.push_back({y, x, end});
      }
      x = std::max(x, to);
      if (x >= right) break;
    }
    if (x < right) spans_.push_back({y, x, right});
  }
  for (const Span& s : spans_) pixels_ += s.x1 - s.x0;
}

bool Mask::differs(const Pixels& a, const Pixels& b) const {
  const int bpp = a.bytesPerPixel;
  for (const Span& s : spans_) {
    const std::size_t offsetA = std::size_t(s.y) * a.stride + std::size_t(s.x0) * bpp;
    const std::size_t offsetB = std::size_t(s.y) * b.stride + std::size_t(s.x0) * bpp;
    if (std::memcmp(a.data + offsetA, b.data + offsetB, std::size_t(s.x1 - s.x0) * bpp) != 0) return true;
  }
  return false;
}

}  // namespace latency
