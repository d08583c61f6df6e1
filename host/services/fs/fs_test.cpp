/*
 * Tests the file service pieces on their own: path input, globs, scope decisions, write options
 * and the rename write, byte bodies, the other file commands and base folders. FsTest gives each
 * test a fresh folder under the system temp directory, named by process id and test name, and
 * removes it afterwards. Most tests walk a table of cases and tag each expectation with its input.
 * Two tests fork a child, one to impose a file-size limit and one to hold a lock from another
 * process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "fs/base_dirs.h"
#include "fs/file_commands.h"
#include "fs/fs_scope.h"
#include "fs/glob.h"
#include "fs/path_input.h"

namespace tavrin::services::files {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// Reads the whole file in binary so byte-exact content, including multi-byte text, can be
// compared.
std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tavrin-fs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears any folder left by an earlier run with the same pid and test name before creating it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(PathInput, DecodesFirstThenRefusesParentComponents) {
  const std::optional<fs::path> base = fs::path("/base");
  struct Case {
    std::string input;
    std::optional<fs::path> baseDir;
    std::string want;  // the path, or the error text
  };
  // Parent components are refused, including after percent decoding of file URLs. Plain paths keep
  // % sequences as written, and the scheme is case-blind. The host must be empty or localhost,
  // query and fragment are dropped, and double slashes collapse. Relative input joins baseDir. An
  // encoded NUL is refused, but one before a parent component still reports traversal.
  const Case cases[] = {
      {"/tmp/x/../y", {}, kTraversalError},
      {"..", {}, kTraversalError},
      {"../a", {}, kTraversalError},
      {"a/..", {}, kTraversalError},
      {"file:///tmp/a/%2E%2E/b", {}, kTraversalError},
      {"file:///tmp/a/%2e%2e", {}, kTraversalError},
      {"/tmp/a..b", {}, "/tmp/a..b"},
      {"/tmp/...", {}, "/tmp/..."},
      {"/tmp/%2E%2E", {}, "/tmp/%2E%2E"},  // plain paths are taken as written
      {"file:///tmp/%E4%B8%AD%20x.txt", {}, "/tmp/中 x.txt"},
      {"FILE://localhost/tmp/a", {}, "/tmp/a"},
      {"file:/tmp/a?q#f", {}, "/tmp/a"},
      {"file://elsewhere/tmp/a", {}, "URL is not a valid path"},
      {"file:relative", {}, "URL is not a valid path"},
      {"/home/u/.tavrin//build-config.json", {}, "/home/u/.tavrin/build-config.json"},
      {"notes.txt", base, "/base/notes.txt"},
      {"./sub/notes.txt", base, "/base/sub/notes.txt"},
      {"/abs.txt", base, "/abs.txt"},
      {"../up.txt", base, kTraversalError},
      {"file:///tmp/safe%00/../x", {}, kTraversalError},
      {"file:///tmp/safe%00.txt", {}, kNulInPathError},
      {std::string("/tmp/safe\0.txt", 14), {}, kNulInPathError},
  };
  for (const auto& c : cases) {
    auto got = resolvePath(c.input, c.baseDir);
    // A failure is compared by its error text and a success by its path string.
    EXPECT_EQ(got.ok() ? got.value().string() : got.error(), c.want) << c.input;
  }
}

TEST(Glob, MatchesWholePathsWithDotsAndFolders) {
  struct Case {
    const char* pattern;
    const char* path;
    bool want;
  };
  // ** matches dot names and crosses folders, while * and ? stay within one component. ? takes one
  // whole multi-byte character, and bracket sets and negation work. Patterns match whole paths
  // only, so /a does not match /ab.
  const Case cases[] = {
      {"**", "/home/u/p/.npmrc", true},
      {"**", "/home/u/p/.tavrin/build-config.json", true},
      {"/a/*", "/a/b", true},
      {"/a/*", "/a/.hidden", true},
      {"/a/*", "/a/b/c", false},
      {"/a/**", "/a/b/c", true},
      {"/a/**/c", "/a/c", true},
      {"/a/**/c", "/a/x/y/c", true},
      {"*.txt", ".hidden.txt", true},
      {"/a/?", "/a/中", true},
      {"/a/?", "/a/bc", false},
      {"/[a-c]x", "/bx", true},
      {"/[!a]x", "/ax", false},
      {"/a", "/ab", false},
      {"mailto:*", "mailto:x@y", true},
  };
  for (const auto& c : cases) EXPECT_EQ(globMatch(c.pattern, c.path), c.want) << c.pattern << " " << c.path;
}

TEST(Scope, DenyWinsAndPickedPathsAreAdmitted) {
  // The deny pattern lies inside the allow pattern, which shows that deny wins.
  FsScope scope({"/allowed/**"}, {"/allowed/secret/**"});
  scope.allowPicked("/picked/file.png", FsScope::Pick::File);
  scope.allowPicked("/folder", FsScope::Pick::Folder);
  scope.allowPicked("/tree", FsScope::Pick::FolderTree);
  struct Case {
    const char* path;
    bool allowed;
  };
  // A File pick admits only that path, and a Folder pick admits only its direct entries. A
  // FolderTree pick admits everything below it, but not a sibling sharing its prefix.
  const Case cases[] = {
      {"/allowed/a/b", true},     {"/allowed/secret/x", false}, {"/other", false},
      {"/picked/file.png", true}, {"/picked/other.png", false}, {"/folder/a", true},
      {"/folder/a/b", false},     {"/tree/a/b", true},          {"/treetop", false},
  };
  for (const auto& c : cases) {
    auto got = scope.check(c.path);
    EXPECT_EQ(got.ok(), c.allowed) << c.path;
    if (!got.ok()) {
      // The error carries the path exactly as it was checked.
      EXPECT_EQ(got.error(), std::string("forbidden path: ") + c.path);
    }
  }
  // A bare ** allow admits a hidden file in a home folder.
  EXPECT_TRUE(FsScope({"**"}, {}).check("/home/u/.npmrc").ok());
}

TEST_F(FsTest, WriteOptionsDecideCreationAppendAndTruncation) {
  struct Case {
    const char* name;
    const char* header;
    std::optional<std::string> before;  // file content before the write, none = missing
    std::string want;                   // content after, or the error's beginning
    bool fails = false;
  };
  // "undefined" and "null" both give default options, so those writes replace the file and drop
  // longer old content. Append keeps the old bytes. create:false needs the file to exist, and
  // createNew needs it absent.
  const Case cases[] = {
      {"none-missing", "undefined", std::nullopt, "新内容"},
      {"none-existing", "undefined", "a much longer old content", "新内容"},
      {"null-options", "null", "old", "新内容"},
      {"append", R"({"append":true})", "old ", "old 新内容"},
      {"append-missing", R"({"append":true})", std::nullopt, "新内容"},
      {"create-false-missing", R"({"create":false})", std::nullopt, "failed to open file at path: ", true},
      {"create-false-existing", R"({"create":false})", "old content", "新内容"},
      {"create-new-existing", R"({"createNew":true})", "old", "failed to open file at path: ", true},
      {"create-new-missing", R"({"createNew":true})", std::nullopt, "新内容"},
  };
  // Only create-false-missing leaves no file, so the eight targets counted after the loop show
  // that no temporary was left behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir_ / c.name;
    if (c.before) put(target, *c.before);
    auto r = writeFile(target, "新内容", WriteOptions::fromHeader(c.header));
    if (c.fails) {
      ASSERT_FALSE(r.ok());
      // rfind at 0 checks that the error begins with the open-error text, the target path and the
      // separator.
      EXPECT_EQ(r.error().rfind(c.want + target.string() + " with error: ", 0), 0u) << r.error();
      // A failed open must neither create the missing file nor remove the existing one.
      EXPECT_EQ(fs::exists(target), c.before.has_value());
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(contentOf(target), c.want);
    }
  }
  // nothing but the targets is left behind
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 8);
}

TEST_F(FsTest, PlainWriteKeepsModeLinkAndOldContentOnFailure) {
  const fs::path target = dir_ / "keep.txt";
  put(target, "old content");
  ::chmod(target.c_str(), 0640);
  // Empty options take the rename path, which must keep the old file's 0640 bits instead of
  // applying a default mode.
  ASSERT_TRUE(writeFile(target, "new", {}).ok());
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(target, link);
  // Writing through the link replaces the file it points to, and the link stays a link.
  ASSERT_TRUE(writeFile(link, "through", {}).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contentOf(target), "through");

  WriteOptions withMode;
  withMode.createNew = true;
  withMode.mode = 0600;
  // createNew opens in place, so mode 0600 is handed to open as the creation mode.
  ASSERT_TRUE(writeFile(dir_ / "private", "x", withMode).ok());
  ::stat((dir_ / "private").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A write cut short by the file-size limit must leave the old content whole.
  const pid_t pid = ::fork();
  // The child ignores SIGXFSZ, so passing the 4096-byte limit makes write fail instead of killing
  // the process. The child exits 0 only if writeFile reports the write-error text.
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = writeFile(target, std::string(100000, 'z'), {});
    _exit(!r.ok() && r.error().find("failed to write bytes to file at path: ") == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Old content plus exactly three entries (keep.txt, link.txt and private) show that the failed
  // temporary was unlinked.
  EXPECT_EQ(contentOf(target), "through");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

// A temporary file of ours whose writer was killed is removed by the next write
// to the same target; one whose writer still runs, and look-alikes, stay.
TEST_F(FsTest, NextWriteRemovesTemporariesOfEndedWriters) {
  const fs::path target = dir_ / "t.txt";
  // live and orphan fit the temporary pattern for t.txt. other belongs to another target and
  // longer has a seven-character suffix, so neither of those qualifies.
  const fs::path live = dir_ / ".t.txt.tavrin-AAAAAA";
  const fs::path orphan = dir_ / ".t.txt.tavrin-BBBBBB";
  const fs::path other = dir_ / ".u.txt.tavrin-CCCCCC";
  const fs::path longer = dir_ / ".t.txt.tavrin-DDDDDDD";
  for (const auto& p : {orphan, other, longer}) put(p, "left over");
  // The pipe makes the parent wait until the child holds its lock before it writes.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {  // a writer part-way through: its file is locked
    const int fd = ::open(live.c_str(), O_CREAT | O_WRONLY, 0600);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // This write removes only orphan, because live is still locked by the child.
  ASSERT_TRUE(writeFile(target, "one", {}).ok());
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(longer));

  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  // Killing the child closes its descriptor and drops its lock, so this write removes live as
  // stale.
  ASSERT_TRUE(writeFile(target, "two", {}).ok());
  EXPECT_FALSE(fs::exists(live));
  EXPECT_EQ(contentOf(target), "two");
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(WriteBody, NumberArraysMustHoldBytes) {
  struct Case {
    json body;
    std::optional<std::string> bytes;
  };
  // Covers the bounds 0 and 255, an empty array giving no bytes, out-of-range, fractional and
  // string elements, and bodies that are not arrays.
  const Case cases[] = {
      {json::array({0, 65, 255}), std::string("\0A\xff", 3)},
      {json::array(), std::string()},
      {json::array({256}), std::nullopt},
      {json::array({-1}), std::nullopt},
      {json::array({1.5}), std::nullopt},
      {json::array({"a"}), std::nullopt},
      {"text", std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = bytesFromJsonBody(c.body);
    ASSERT_EQ(got.ok(), c.bytes.has_value()) << c.body.dump();
    if (got.ok()) {
      EXPECT_EQ(got.value(), *c.bytes);
    } else {
      EXPECT_EQ(got.error().rfind("unexpected invoke body", 0), 0u);
    }
  }
}

TEST_F(FsTest, MkdirRemoveReadDirCopyAndExists) {
  put(dir_ / "file", "source");
  fs::create_directories(dir_ / "full/inner");
  put(dir_ / "full/inner/x", "x");
  // Turns a result into "ok" or its error text so each case compares one string.
  auto err = [](const Expected<void>& r) { return r.ok() ? std::string("ok") : r.error(); };
  const std::string d = dir_.string();
  struct Case {
    const char* what;
    std::function<Expected<void>()> run;
    std::string want;
  };
  // Order matters: the mkdir cases build a/b, which later cases use; "full" is removed plainly
  // before recursively; and the last copy writes into a.
  const Case cases[] = {
      {"mkdir nested", [&] { return makeDirectory(dir_ / "a/b/c", true); }, "ok"},
      {"mkdir existing recursive", [&] { return makeDirectory(dir_ / "a/b", true); }, "ok"},
      {"mkdir recursive onto a file", [&] { return makeDirectory(dir_ / "file", true); },
       "failed to create directory at path: " + d + "/file with error: File exists (os error 17)"},
      {"mkdir existing", [&] { return makeDirectory(dir_ / "a", false); },
       "failed to create directory at path: " + d + "/a with error: File exists (os error 17)"},
      {"mkdir missing parent", [&] { return makeDirectory(dir_ / "no/such", false); },
       "failed to create directory at path: " + d + "/no/such with error: No such file or directory (os error 2)"},
      {"remove missing", [&] { return removePath(dir_ / "missing", true); },
       "failed to get metadata of path: " + d + "/missing with error: No such file or directory (os error 2)"},
      {"remove full folder plainly", [&] { return removePath(dir_ / "full", false); },
       "failed to remove path: " + d + "/full with error: Directory not empty (os error 39)"},
      {"remove full folder recursively", [&] { return removePath(dir_ / "full", true); }, "ok"},
      {"copy onto itself", [&] { return copyFile(dir_ / "file", dir_ / "file"); },
       "failed to copy file from path: " + d + "/file, to path: " + d +
           "/file with error: the source and the target are the same file"},
      {"copy missing", [&] { return copyFile(dir_ / "missing", dir_ / "t"); },
       "failed to copy file from path: " + d + "/missing, to path: " + d +
           "/t with error: No such file or directory (os error 2)"},
      {"copy a folder", [&] { return copyFile(dir_ / "a", dir_ / "t"); },
       "failed to copy file from path: " + d + "/a, to path: " + d +
           "/t with error: the source path is not a regular file"},
      {"copy", [&] { return copyFile(dir_ / "file", dir_ / "a/copy"); }, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(err(c.run()), c.want) << c.what;
  EXPECT_FALSE(fs::exists(dir_ / "full"));
  EXPECT_EQ(contentOf(dir_ / "file"), "source");
  EXPECT_EQ(contentOf(dir_ / "a/copy"), "source");

  // A second name for the same file is refused too, and the source keeps its bytes.
  fs::create_symlink(dir_ / "file", dir_ / "alias");
  // The alias links to the source, so stat shows the same device and inode and the copy is
  // refused.
  EXPECT_FALSE(copyFile(dir_ / "file", dir_ / "alias").ok());
  // An older, longer target is truncated by the copy, leaving exactly the source bytes.
  put(dir_ / "a/copy", "older and longer");
  ASSERT_TRUE(copyFile(dir_ / "file", dir_ / "a/copy").ok());
  EXPECT_EQ(contentOf(dir_ / "a/copy"), "source");

  // Removing a link to a folder leaves the folder.
  fs::create_directory_symlink(dir_ / "a", dir_ / "dirlink");
  // lstat sees the link, so removePath unlinks it even with recursive set.
  ASSERT_TRUE(removePath(dir_ / "dirlink", true).ok());
  EXPECT_TRUE(fs::exists(dir_ / "a/copy"));

  EXPECT_TRUE(pathExists(dir_ / "file"));
  EXPECT_FALSE(pathExists(dir_ / "missing"));
  fs::create_symlink(dir_ / "missing", dir_ / "broken");
  // pathExists follows links, so a link to a missing file counts as absent.
  EXPECT_FALSE(pathExists(dir_ / "broken"));
}

TEST_F(FsTest, ReadDirDescribesEntriesAndReadFileFails) {
  fs::create_directories(dir_ / "list/sub");
  fs::create_directories(dir_ / "empty");
  put(dir_ / "list/file", "x");
  // A name with an invalid UTF-8 byte checks that readDirectory reports names through utf8Lossy.
  put(dir_ / "list/name\xff.txt", "x");
  fs::create_symlink(dir_ / "list/sub", dir_ / "list/linkdir");
  fs::create_symlink(dir_ / "nowhere", dir_ / "list/broken");
  EXPECT_EQ(readDirectory(dir_ / "empty").value(), nlohmann::ordered_json::array());

  auto entries = readDirectory(dir_ / "list");
  ASSERT_TRUE(entries.ok());
  std::map<std::string, nlohmann::ordered_json> byName;
  for (const auto& e : entries.value()) byName[e["name"]] = e;
  auto row = [](bool d, bool f, bool l) { return nlohmann::ordered_json{{"isDirectory", d}, {"isFile", f}, {"isSymlink", l}}; };
  auto flags = [](nlohmann::ordered_json e) {
    e.erase("name");
    return e;
  };
  // Five entries (sub, file, linkdir, broken and the odd name), because '.' and '..' are skipped.
  ASSERT_EQ(byName.size(), 5u);
  EXPECT_EQ(flags(byName["sub"]), row(true, false, false));
  EXPECT_EQ(flags(byName["file"]), row(false, true, false));
  // A link to a folder reports both isDirectory and isSymlink, while the broken link reports only
  // isSymlink.
  EXPECT_EQ(flags(byName["linkdir"]), row(true, false, true));
  EXPECT_EQ(flags(byName["broken"]), row(false, false, true));
  // The odd name is looked up in its lossily converted form.
  EXPECT_EQ(flags(byName["name\xEF\xBF\xBD.txt"]), row(false, true, false));

  EXPECT_EQ(readDirectory(dir_ / "missing").error(),
            "failed to read directory at path: " + dir_.string() +
                "/missing with error: No such file or directory (os error 2)");
  EXPECT_EQ(readFile(dir_ / "missing").error(),
            "failed to open file at path: " + dir_.string() +
                "/missing with error: No such file or directory (os error 2)");
  // Opening a directory read-only succeeds, so the failure comes from read and carries the
  // read-error text.
  EXPECT_EQ(readFile(dir_ / "empty").error(),
            "failed to read file as text at path: " + dir_.string() +
                "/empty with error: Is a directory (os error 21)");
  // A NUL and non-UTF-8 bytes, five bytes in all, come back unchanged.
  put(dir_ / "bytes", std::string("\0\xff中", 5));
  EXPECT_EQ(readFile(dir_ / "bytes").value(), std::string("\0\xff中", 5));
}

TEST(BaseDirs, NamedFoldersComeFromTheKnownDirs) {
  // The fake environment sets HOME and an absolute XDG_CONFIG_HOME, and sets XDG_CACHE_HOME to a
  // relative path.
  auto env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return "/home/u";
    if (name == "XDG_CONFIG_HOME") return "/cfg";
    if (name == "XDG_CACHE_HOME") return "relative/ignored";
    return std::nullopt;
  };
  const auto dirs = KnownDirs::fromEnvironment(env, "app.id");
  // 13 joins the identifier to the config root, giving /cfg/app.id.
  EXPECT_EQ(baseDirectory(13, dirs).value(), fs::path("/cfg/app.id"));
  // The relative XDG_CACHE_HOME is not used; the cache root comes out under HOME, as the expected
  // value shows.
  EXPECT_EQ(baseDirectory(16, dirs).value(), fs::path("/home/u/.cache/app.id"));
  EXPECT_EQ(baseDirectory(21, dirs).value(), fs::path("/home/u"));
  EXPECT_EQ(baseDirectory(99, dirs).error(), "unknown base directory 99");
  // The environment gives no runtime folder, so 22 is a known number but unavailable.
  EXPECT_EQ(baseDirectory(22, dirs).error(), "base directory 22 is not available on this system");
}

}  // namespace
}  // namespace tavrin::services::files
