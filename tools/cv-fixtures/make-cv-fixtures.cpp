// Writes the pixel fixtures of the image tool's unit tests and the results that
// OpenCV gives for them natively, single-threaded. Run by hand, not by `make test`:
//   g++ -std=c++17 -O2 make-cv-fixtures.cpp -I/usr/include/opencv4 -lopencv_imgproc -lopencv_core -o /tmp/make-cv-fixtures
//   /tmp/make-cv-fixtures ../../tests/fixtures/image
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

void writeBytes(const std::string& path, const cv::Mat& mat) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(mat.data), static_cast<std::streamsize>(mat.total() * mat.elemSize()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// A picture with gradients, shapes, noise and uneven alpha, so the threshold and
// the template search have structure to work on.
cv::Mat makePattern() {
  cv::Mat rgba(kHeight, kWidth, CV_8UC4);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0xff;
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      auto* p = rgba.ptr<uint8_t>(y, x);
      int noise = static_cast<int>(next() % 40) - 20;
      p[0] = cv::saturate_cast<uint8_t>(x * 4 + noise);
      p[1] = cv::saturate_cast<uint8_t>(y * 5 - noise);
      p[2] = cv::saturate_cast<uint8_t>(((x / 8 + y / 8) % 2) * 180 + noise);
      p[3] = x < 8 ? static_cast<uint8_t>(x * 32) : 255;
    }
  }
  cv::circle(rgba, {40, 20}, 9, {250, 30, 60, 255}, cv::FILLED);
  cv::rectangle(rgba, {10, 30}, {22, 40}, {20, 220, 40, 255}, cv::FILLED);
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <fixture-dir>\n", argv[0]);
    return 2;
  }
  cv::setNumThreads(1);
  const std::string dir = argv[1];
  cv::Mat pattern = makePattern();
  writeBytes(dir + "/pattern.rgba", pattern);

  cv::Mat grey;
  cv::cvtColor(pattern, grey, cv::COLOR_RGBA2GRAY);
  writeBytes(dir + "/pattern.grey", grey);

  cv::Mat binary;
  cv::adaptiveThreshold(grey, binary, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 51, 3);
  writeBytes(dir + "/pattern.threshold", binary);

  // An exact cut, and the same cut with a few pixels disturbed.
  const cv::Rect exact(20, 15, 12, 9);
  cv::Mat cut = pattern(exact).clone();
  writeBytes(dir + "/cut.rgba", cut);
  cv::Mat disturbed = pattern(cv::Rect(33, 10, 10, 7)).clone();
  for (int i = 0; i < 7; ++i) disturbed.at<cv::Vec4b>(i, (i * 3) % 10) = cv::Vec4b(0, 0, 0, 255);
  writeBytes(dir + "/disturbed.rgba", disturbed);

  std::FILE* json = std::fopen((dir + "/values.json").c_str(), "w");
  if (!json) return 1;
  std::fprintf(json, "{\n  \"opencv\": \"%s\",\n  \"width\": %d,\n  \"height\": %d,\n", CV_VERSION, kWidth, kHeight);
  const char* names[] = {"cut", "disturbed"};
  const cv::Mat templates[] = {cut, disturbed};
  for (int t = 0; t < 2; ++t) {
    cv::Mat map;
    cv::matchTemplate(pattern, templates[t], map, cv::TM_CCOEFF_NORMED);
    double maxVal = 0;
    cv::Point maxLoc;
    cv::minMaxLoc(map, nullptr, &maxVal, nullptr, &maxLoc);
    std::fprintf(json, "  \"%s\": { \"width\": %d, \"height\": %d, \"x1\": %d, \"y1\": %d, \"score\": %.9f }%s\n", names[t],
                 templates[t].cols, templates[t].rows, maxLoc.x, maxLoc.y, maxVal, t == 0 ? "," : "");
  }
  std::fprintf(json, "}\n");
  std::fclose(json);
  return 0;
}
