// Serves "/opencv.js" through the AssetServer a number of times and prints
// the median time and the peak memory; can also write the stored stream out
// so the shell script can time the brotli command-line tool on it.
//
//   tavrin-bench-assets [--runs N] [--dump-stream FILE]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "assets/asset_server.h"

namespace {

// ru_maxrss is the process's high-water mark of resident memory, in kilobytes on Linux. It never
// falls between calls.
long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  std::string dump;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The value goes through atoi. An unknown argument, or a flag with no value after it, prints
    // usage and exits with 2.
    if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (arg == "--dump-stream" && i + 1 < argc) dump = argv[++i];
    else {
      std::cerr << "usage: tavrin-bench-assets [--runs N] [--dump-stream FILE]\n";
      return 2;
    }
  }

  tavrin::EmbeddedAssets assets = tavrin::embeddedAssets();
  // The benchmark exits early unless the table has exactly this key.
  const tavrin::AssetEntry* entry = tavrin::AssetIndex(assets.table).find("/opencv.js");
  if (entry == nullptr) {
    std::cerr << "tavrin-bench-assets: the table has no /opencv.js\n";
    return 1;
  }
  // Writes the compressed bytes exactly as the table stores them, before any request is served.
  if (!dump.empty()) {
    std::ofstream out(dump, std::ios::binary);
    out.write(reinterpret_cast<const char*>(entry->stored.data()), static_cast<std::streamsize>(entry->stored.size()));
    if (!out) {
      std::cerr << "tavrin-bench-assets: cannot write " << dump << "\n";
      return 1;
    }
  }

  tavrin::AssetProvider provider(assets);
  tavrin::AssetServer server(provider, "tavrin://localhost");
  // Taken after the table and server exist but before the first request, so the growth figure
  // reflects serving alone.
  const long baselineKb = peakRssKb();
  std::vector<double> ms;
  std::size_t served = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    // Each timing covers the whole request, including decompression and typing.
    tavrin::AssetResponse response = server.respond("tavrin://localhost/opencv.js");
    auto end = std::chrono::steady_clock::now();
    if (response.status != 200) {
      std::cerr << "tavrin-bench-assets: status " << response.status << "\n";
      return 1;
    }
    // Overwritten on every run; the figure printed comes from the last one.
    served = response.body.size();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const long peakKb = peakRssKb();
  std::printf("opencv_stored_bytes: %zu\n", entry->stored.size());
  std::printf("opencv_served_bytes: %zu\n", served);
  std::printf("serve_runs: %d\n", runs);
  // The times were sorted, so the middle element is the median; with 20 runs it is index 10, the
  // upper of the two middle values.
  std::printf("serve_median_ms: %.2f\n", ms[ms.size() / 2]);
  std::printf("serve_peak_rss_mb: %.1f\n", peakKb / 1024.0);
  std::printf("serve_peak_rss_growth_mb: %.1f\n", (peakKb - baselineKb) / 1024.0);
  // Peak RSS in bytes divided by the served body size. For example, a 60 MiB peak while serving a
  // 20 MiB body prints 3.00.
  std::printf("serve_peak_rss_over_served: %.2f\n", peakKb * 1024.0 / static_cast<double>(served));
  return 0;
}
