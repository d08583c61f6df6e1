// Links and paths a page asks the host to open: through the real services to
// the platform's launcher, and nowhere when a service refuses them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/host_under_test.h"

namespace tavrin::testing {
namespace {

// Renders a response as "<status> <kind> <body>", with "-" for a missing kind header and "<no
// answer>" when nothing came.
std::string shown(const std::optional<SchemeResponse>& r) {
  if (!r) return "<no answer>";
  std::string kind = "-";
  for (const auto& [k, v] : r->headers)
    if (k == kResponseKindHeader) kind = v;
  return std::to_string(r->status) + " " + kind + " " + bodyText(*r);
}

// Keeps only the recorded platform calls whose backend is "launcher", in the order they were made.
Json launcherCalls(HostUnderTest& host) {
  Json out = Json::array();
  for (const Json& call : host.platformCalls())
    if (call["backend"] == "launcher") out.push_back(call);
  return out;
}

TEST(LauncherRoad, OpenedTargetsReachThePlatformLauncherAndRefusedOnesDoNot) {
  // Named by process id, so parallel test processes do not share a configuration folder.
  const auto home = std::filesystem::temp_directory_path() / ("tavrin-launcher-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  HostUnderTest host;
  struct Row {
    std::string cmd;
    std::string body;
    std::string answer;  // "<status> <kind> <body>"
    Json launched;       // what the launcher was asked, or null for nothing
  };
  const std::string refusedPattern =
      R"(200 error "Scoped command argument at position 0 was found, but failed regex validation )"
      R"(^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+")";
  const Row rows[] = {
      {"plugin:shell|open", R"({"path":"https://ab"})", "200 ok null",
       {{"backend", "launcher"}, {"op", "openDefault"}, {"target", "https://ab"}}},
      {"plugin:shell|open", R"({"path":"mailto:me@x","with":"xdg-open"})", "200 ok null",
       {{"backend", "launcher"}, {"op", "openWith"}, {"program", "xdg-open"}, {"target", "mailto:me@x"}}},
      {"plugin:opener|open_url", R"({"url":"https://example.com/a?b"})", "200 ok null",
       {{"backend", "launcher"}, {"op", "openDefault"}, {"target", "https://example.com/a?b"}}},
      {"plugin:shell|open", R"({"path":"https://a"})", refusedPattern, nullptr},
      {"plugin:shell|open", R"({"path":"https://ab","with":"sh"})", R"(200 error "unknown program sh")", nullptr},
      {"plugin:opener|open_url", R"({"url":"ftp://x"})", R"(200 error "Not allowed to open url ftp://x")", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cmd + " " + row.body);
    // The count is taken before each row, so every row checks only the launcher calls it caused
    // itself.
    const std::size_t before = launcherCalls(host).size();
    HostUnderTest::Ipc request;
    request.cmd = row.cmd;
    request.body = row.body;
    EXPECT_EQ(shown(host.ipc(request)), row.answer);
    const Json calls = launcherCalls(host);
    if (row.launched.is_null()) {
      EXPECT_EQ(calls.size(), before);
    } else {
      // ASSERT stops the row here, so back() below is only read when exactly one new call was
      // recorded.
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back(), row.launched);
    }
  }
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tavrin::testing
