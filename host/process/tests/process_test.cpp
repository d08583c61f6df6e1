/*
 * Tests for launchChild and startDetached on real programs. The first test runs four specs that
 * cannot start through one starter and compares each error text. The detached tests run a program
 * through the starter, poll the filesystem and /proc with a bounded wait, and check that no child
 * of the test process is left unreaped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "process/child_process.h"
#include "process/detached_program.h"

namespace tavrin::process {
namespace {
using namespace std::chrono_literals;

// Each case pairs a spec that cannot start with the exact error text expected back.
TEST(LaunchChild, StartFailuresAnswerTheSystemsText) {
  struct Case {
    LaunchSpec spec;
    std::string want;
  };
  LaunchSpec missing;
  missing.program = "tavrin-no-such-program";
  LaunchSpec notExecutable;
  // The file exists but is not executable, so exec fails with EACCES, error 13.
  notExecutable.program = "/etc/passwd";
  LaunchSpec badFolder;
  badFolder.program = "true";
  badFolder.cwd = "/nonexistent-folder";
  LaunchSpec nulArgument;
  nulArgument.program = "true";
  // The explicit length of 3 keeps the NUL inside the string; without it the argument would end at
  // "a".
  nulArgument.args = {std::string("a\0b", 3)};
  const Case cases[] = {
      {missing, "No such file or directory (os error 2)"},
      {notExecutable, "Permission denied (os error 13)"},
      {badFolder, "No such file or directory (os error 2)"},
      {nulArgument, "the argument at position 0 contained an unexpected NUL byte"},
  };
  ChildStarter starter;
  for (const auto& c : cases) {
    auto child = launchChild(starter, c.spec);
    // A launch that succeeds prints "started", so it shows up as a mismatch next to the program
    // name.
    EXPECT_EQ(child.ok() ? "started" : child.error(), c.want) << c.spec.program;
  }
}

// Children of this process that have ended and not been reaped, from /proc.
int zombieChildren() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid …"; the name may hold spaces and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Parsing starts after the last ')', so a name like "a) b" cannot shift the fields. 'Z' marks
    // a zombie, and only children whose ppid is this process count.
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() && state == 'Z')
      ++count;
  }
  return count;
}

// Runs `check` at least once, then every 10 ms. It answers true as soon as the check passes and
// false once `limit` has gone by.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& check) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(StartDetached, RunsTheProgramWithItsArgumentAndReapsIt) {
  // Adding the pid keeps test runs that happen at the same time from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("tavrin-detached-" + std::to_string(::getpid()));
  // Removing any leftover first means a file from an earlier run cannot make the check below pass.
  std::filesystem::remove(file);
  ChildStarter starter;
  auto started = startDetached(starter, "touch", file.string());
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(within(10s, [&] { return std::filesystem::exists(file); }));
  // Once it has ended, nothing of it is left behind as a zombie.
  EXPECT_TRUE(within(10s, [] { return zombieChildren() == 0; })) << zombieChildren() << " zombie children";
  std::filesystem::remove(file);
}

TEST(StartDetached, AMissingProgramAnswersTheSystemsText) {
  ChildStarter starter;
  // The launch fails before the argument is used, so the URL only fills the argument slot.
  auto started = startDetached(starter, "tavrin-no-such-program", "https://127.0.0.1/");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavrin::process
