// tavrindesk-probe: the real host with a test script in its page, for the
// window smoke suites and the bridge benchmark. Test-only; never installed.
//
//   tavrindesk-probe [--script FILE]... [--page-dir DIR]
//
// With --page-dir the application's scheme answers from the files of DIR
// (a page built for a benchmark) and falls back to the embedded ones.
//
// Prints one JSON line per event on standard output: {"event":"loaded","ms":…}
// when the page has loaded, {"event":"report","data":…} for each
// probe_report command, and {"event":"exit","code":…,"peakRssKb":…} at the end
// (the peak since the start or since the last probe_reset_peak command).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/app_builder.h"
#include "app/start_up.h"
#include "app/host_run.h"
#include "assets/asset_server.h"
#include "assets/mime_type.h"
#include "platform/gtk_platform.h"

namespace {

void emit(const tavrin::Json& line) {
  std::printf("%s\n", tavrin::toJsonText(line).c_str());
  std::fflush(stdout);
}

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"), 0 when missing.
long statusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// The file of `dir` a request names, or nothing when there is none (or the
// path leads out of `dir`).
std::optional<tavrin::SchemeResponse> pageFile(const std::filesystem::path& dir, const std::string& origin,
                                               const std::string& uri) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file = fs::weakly_canonical(dir / tavrin::assetRequestPath(uri, origin), error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  if (std::mismatch(dir.begin(), dir.end(), file.begin(), file.end()).first != dir.end()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  tavrin::SchemeResponse response;
  response.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  response.headers = {{"Content-Type", tavrin::guessMimeType(response.body, file.string())},
                      {"Access-Control-Allow-Origin", origin}};
  return response;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin;
  const auto started = std::chrono::steady_clock::now();
  StderrLogger log;
  RunConfig config;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--page-dir") {
      std::error_code error;
      const auto dir = std::filesystem::canonical(argv[i + 1], error);
      if (error) return fatalStop(log, std::string("cannot read ") + argv[i + 1] + ": " + error.message());
      config.pageFiles = [dir, origin = config.appOrigin](const std::string& uri) { return pageFile(dir, origin, uri); };
      continue;
    }
    if (std::string(argv[i]) != "--script") return fatalStop(log, std::string("unknown option ") + argv[i]);
    std::ifstream in(argv[i + 1]);
    if (!in) return fatalStop(log, std::string("cannot read ") + argv[i + 1]);
    std::stringstream text;
    text << in.rdbuf();
    config.extraInitScripts.push_back(text.str());
  }

  AppBuilder builder;
  auto context = prepareApplication(builder);
  if (!context) return fatalStop(log, context.error());
  auto platform = makeGtkPlatform(log);

  config.onPageLoaded = [started](const std::string& label) {
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    emit({{"event", "loaded"}, {"label", label}, {"ms", ms}});
  };
  config.extraAppCommands = [](const CommandRequest& request, const Caller&, const Responder& respond) {
    if (request.cmd == "probe_reset_peak") {
      // From here on the peak counts what comes next; answers the resident memory now.
      std::ofstream("/proc/self/clear_refs") << "5";
      respond.resolve(statusKb("VmRSS:"));
      return true;
    }
    if (request.cmd == "probe_report") {
      emit({{"event", "report"}, {"data", std::holds_alternative<Json>(request.payload) ? std::get<Json>(request.payload) : Json()}});
      respond.resolve(nullptr);
      return true;
    }
    return false;
  };
  const int code = runHost(*platform, builder, *context, config, log);
  emit({{"event", "exit"}, {"code", code}, {"peakRssKb", statusKb("VmHWM:")}});
  return code;
}
