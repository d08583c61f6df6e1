// The native half of the image benchmark's floor: the same computations on the same
// pixels, single-threaded. Grey and threshold through Debian's OpenCV, the colour
// operations as plain loops. Reads raw RGBA and a parameter file; prints one JSON line.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};
struct Offset {
  int dx, dy, r, g, b;
};

std::string digest(const std::uint8_t* p, std::size_t n) {
  std::uint32_t h = 0x811c9dc5u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x01000193u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", h);
  return buf;
}

// The largest channel-difference sum still near: sum / 3 < 100 - similarity.
int nearLimit(double similarity) {
  const double tolerance = 100 - similarity;
  int limit = -1;
  while (limit < 765 && (limit + 1) / 3.0 < tolerance) ++limit;
  return limit;
}

inline bool near(const std::uint8_t* p, int r, int g, int b, int limit) {
  return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) <= limit;
}

std::string findMulti(const std::vector<std::uint8_t>& px, int w, int h, Rgb c, const std::vector<Offset>& offs,
                      double sim) {
  const int limit = nearLimit(sim);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!near(&px[(std::size_t(y) * w + x) * 4], c.r, c.g, c.b, limit)) continue;
      bool ok = true;
      for (const auto& o : offs) {
        const int ox = x + o.dx, oy = y + o.dy;
        if (ox < 0 || ox >= w || oy < 0 || oy >= h || !near(&px[(std::size_t(oy) * w + ox) * 4], o.r, o.g, o.b, limit)) {
          ok = false;
          break;
        }
      }
      if (ok) return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
    }
  }
  return "null";
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s pixels.rgba width height < params\n", argv[0]);
    return 2;
  }
  cv::setNumThreads(1);
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (source.size() != std::size_t(w) * h * 4) {
    std::fprintf(stderr, "expected %d bytes, got %zu\n", w * h * 4, source.size());
    return 1;
  }
  // Parameters on stdin, whitespace-separated numbers in a fixed order (see image-native-params in run.ts).
  double sim, multiSim, bgSim;
  Rgb absent, anchor, a, b;
  int nOffsets, nColors;
  std::scanf("%d %d %d %lf", &absent.r, &absent.g, &absent.b, &sim);
  std::scanf("%d %d %d %lf %d", &anchor.r, &anchor.g, &anchor.b, &multiSim, &nOffsets);
  std::vector<Offset> offsets(nOffsets);
  for (auto& o : offsets) std::scanf("%d %d %d %d %d", &o.dx, &o.dy, &o.r, &o.g, &o.b);
  std::scanf("%lf %d", &bgSim, &nColors);
  std::vector<Rgb> colors(nColors);
  for (auto& c : colors) std::scanf("%d %d %d", &c.r, &c.g, &c.b);
  std::scanf("%d %d %d %d %d %d", &a.r, &a.g, &a.b, &b.r, &b.g, &b.b);
  const int runs = 15;

  std::vector<std::uint8_t> work;
  auto fresh = [&] { work = source; };
  cv::Mat grey, binary, rgba;
  std::string out = "{";
  auto add = [&](const char* name, double ms, const std::string& result) {
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(name) + "\":{\"ms\":" + std::to_string(ms) + ",\"result\":\"" + result + "\"}";
  };

  double ms = medianMs(runs, fresh, [&] {
    cv::Mat m(h, w, CV_8UC4, work.data());
    cv::cvtColor(m, grey, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(grey, m, cv::COLOR_GRAY2RGBA);
  });
  add("grey", ms, digest(work.data(), work.size()));

  ms = medianMs(runs, fresh, [&] {
    cv::Mat m(h, w, CV_8UC4, work.data());
    cv::cvtColor(m, grey, cv::COLOR_RGBA2GRAY);
    cv::adaptiveThreshold(grey, binary, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 51, 3);
    cv::cvtColor(binary, m, cv::COLOR_GRAY2RGBA);
  });
  add("threshold", ms, digest(work.data(), work.size()));

  std::string found;
  ms = medianMs(runs, [] {}, [&] { found = findMulti(source, w, h, absent, {}, sim); });
  add("find_color_absent", ms, found);
  ms = medianMs(runs, [] {}, [&] { found = findMulti(source, w, h, anchor, offsets, multiSim); });
  add("find_multi_colors", ms, found);

  const int bgLimit = nearLimit(bgSim);
  ms = medianMs(runs, fresh, [&] {
    for (std::size_t i = 0; i < work.size(); i += 4) {
      bool keep = false;
      for (const auto& c : colors) {
        if (bgLimit >= 0 && near(&work[i], c.r, c.g, c.b, bgLimit)) {
          keep = true;
          break;
        }
      }
      if (!keep) work[i] = work[i + 1] = work[i + 2] = 0;
    }
  });
  add("del_background", ms, digest(work.data(), work.size()));

  ms = medianMs(runs, fresh, [&] {
    for (std::size_t i = 0; i < work.size(); i += 4) {
      std::uint8_t* p = &work[i];
      if (p[0] == a.r && p[1] == a.g && p[2] == a.b) {
        p[0] = b.r, p[1] = b.g, p[2] = b.b;
      } else if (p[0] == b.r && p[1] == b.g && p[2] == b.b) {
        p[0] = a.r, p[1] = a.g, p[2] = a.b;
      }
    }
  });
  add("swap", ms, digest(work.data(), work.size()));
  std::printf("%s}\n", out.c_str());
  return 0;
}
