// The whole host (real dispatcher, gate and services) over the loopback
// platform, on a loop thread of its own, for tests without a display.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_builder.h"
#include "app/host_run.h"
#include "app/start_up.h"
#include "bridge/names.h"
#include "testfront/loopback_platform.h"

namespace tavrin::testing {

class HostUnderTest {
 public:
  static constexpr const char* kOrigin = "http://127.0.0.1:9";

  HostUnderTest();
  ~HostUnderTest();

  const std::string& key() const { return key_; }

  struct Ipc {
    std::string cmd;
    std::string body;
    std::string contentType = "application/json";
    std::string origin = kOrigin;
    std::optional<std::string> key;  // the host's own when empty
    std::map<std::string, std::string> headers;
  };
  // The response, or nothing when none came within `wait`.
  std::optional<SchemeResponse> ipc(const Ipc& request, std::chrono::milliseconds wait = std::chrono::seconds(10));

  // Posts one message on the message road; the scripts the page was asked to
  // run until `until` matches one of them or `wait` ran out.
  std::vector<std::string> message(const std::string& text, const std::function<bool(const std::string&)>& until,
                                   std::chrono::milliseconds wait = std::chrono::seconds(10));

  // What the platform's windows, dialogs and launcher were asked so far.
  Json platformCalls() { return platform_.calls().calls(); }

 private:
  StderrLogger log_;
  StderrLogger frontLog_{"tavrin-testfront"};
  LoopbackPlatform platform_{frontLog_};
  AppBuilder builder_;
  std::string key_;
  std::thread loop_;
  std::uint64_t page_ = 0;
  std::promise<int> exited_;
};

std::string bodyText(const SchemeResponse& r);

}  // namespace tavrin::testing
