/*
 * Tests the stderr logger and abortHost: each line comes out as the program name, ": ", the line
 * and a newline, with "tavrindesk" as the default name, and lines written at once from several
 * threads stay whole.
 */
#include "log/logger.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

TEST(StderrLogger, PrefixesEachLineWithTheProgram) {
  struct Row {
    std::string program;  // empty: the default
    std::string line;
    std::string shown;
  };
  // An empty line still gets the prefix and newline, and non-ASCII text passes through byte for
  // byte.
  const Row rows[] = {
      {"", "dropped a command with a wrong invoke key", "tavrindesk: dropped a command with a wrong invoke key\n"},
      {"", "", "tavrindesk: \n"},
      {"tavrin-testfront", "accept failed: x", "tavrin-testfront: accept failed: x\n"},
      {"", "refused to leave the app origin for http://evil.test/中文", "tavrindesk: refused to leave the app origin for http://evil.test/中文\n"},
  };
  for (const Row& row : rows) {
    // Capture is restarted for each row, so each check sees only that row's output.
    testing::internal::CaptureStderr();
    if (row.program.empty()) StderrLogger().write(row.line);
    else StderrLogger(row.program).write(row.line);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.shown);
  }
}

TEST(StderrLogger, LinesFromManyThreadsStayWhole) {
  StderrLogger log;
  testing::internal::CaptureStderr();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.write("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  std::istringstream out(testing::internal::GetCapturedStderr());
  std::set<std::string> seen;
  for (std::string line; std::getline(out, line);) {
    // A line split or run into another by a concurrent write would not start with the prefix at
    // position 0.
    EXPECT_EQ(line.rfind("tavrindesk: thread ", 0), 0u) << line;
    seen.insert(line);
  }
  // 4 threads times 200 lines give 800 distinct texts, so a lost or merged line shrinks the set
  // below 800.
  EXPECT_EQ(seen.size(), 800u);
}

TEST(AbortHost, SaysWhyOnStandardErrorAndAborts) {
  // The pattern is anchored at both ends, so the message must be the whole first line on stderr.
  EXPECT_DEATH(abortHost("getrandom failed: no entropy"), "^tavrindesk: getrandom failed: no entropy\n");
}

}  // namespace
}  // namespace tavrin
