/*
 * Carries out the file commands with POSIX calls on paths that are already resolved and checked.
 * Fd owns a descriptor, so each early return closes it. writeFile either opens the target directly
 * with the requested flags or calls replaceFile. replaceFile writes a locked temporary beside the
 * target and renames it over the target, after removeStaleTemporaries clears temporaries whose
 * writers ended before renaming. Each failure becomes an Expected error that names the path and
 * ends with osErrorText.
 */
#include "fs/file_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "text/utf8_text.h"
#include "text/system_text.h"

namespace tavrin::services::files {
namespace fs = std::filesystem;
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership without closing, so the caller can close the descriptor itself and check
  // the result of close.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Paths are converted lossily to UTF-8, so error texts stay valid text even for names with invalid
// bytes.
std::string shown(const fs::path& path) { return utf8Lossy(path.string()); }

std::string openError(const fs::path& path, int err) {
  return "failed to open file at path: " + shown(path) + " with error: " + osErrorText(err);
}
std::string writeError(const fs::path& path, int err) {
  return "failed to write bytes to file at path: " + shown(path) + " with error: " + osErrorText(err);
}

// Loops because write may store fewer bytes than asked. EINTR retries; any other error returns
// false and leaves errno for the caller's message.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The umask can only be read by setting it, so this sets it to 0, restores the old value at once
// and returns it, for example 022.
mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

constexpr std::string_view kTempMark = ".tavrin-";
constexpr std::size_t kTempSuffix = 6;  // mkostemp's "XXXXXX"

// Temporary files of ours beside `name` whose writer is gone: each writer holds a
// lock on its file until the rename, so a file that can be locked was left by a
// process that ended part-way (killed, say) and is removed.
void removeStaleTemporaries(const fs::path& dir, const std::string& name) {
  // For name "t.txt" the prefix is ".t.txt" plus kTempMark. A candidate must be exactly
  // kTempSuffix characters longer, so a seven-character suffix is ignored.
  const std::string prefix = "." + name + std::string(kTempMark);
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  const int dirFd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view file(entry->d_name);
    if (file.size() != prefix.size() + kTempSuffix || file.substr(0, prefix.size()) != prefix) continue;
    // O_NOFOLLOW skips links, and O_NONBLOCK keeps the open from waiting on a FIFO with a matching
    // name. Fd closes the file at the end of each pass, which also drops any lock taken here.
    Fd fd(::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Non-blocking lock: while a live writer holds its lock this fails and the file stays. Success
    // means no writer remains, so the file is unlinked.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(folder);
}

// The plain write: a temporary file beside the target, renamed over it once complete,
// so a failure part-way leaves the old content as it was.
Expected<void> replaceFile(const fs::path& requested, std::string_view bytes, std::optional<unsigned> mode) {
  fs::path target = requested;
  std::error_code ec;
  // For a symlink, the rename targets the resolved file so the link survives. If canonical fails,
  // the link path itself is used.
  if (fs::is_symlink(requested, ec)) {
    auto resolved = fs::canonical(requested, ec);
    if (!ec) target = resolved;  // write through the link, keep the link
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Only regular files are replaced. A directory reports EISDIR and any other kind reports EINVAL,
  // both inside the open-error text.
  if (exists && !S_ISREG(existing.st_mode)) return fail(openError(requested, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL));
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The sweep runs before a new temporary is made, so each plain write to a target clears
  // leftovers of earlier killed writers.
  removeStaleTemporaries(dir, target.filename().string());
  std::string tmpl = (dir / ("." + target.filename().string() + std::string(kTempMark) + "XXXXXX")).string();
  // mkostemp fills the six X's in tmpl with a unique suffix and creates the file exclusively.
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(openError(requested, errno));
  ::flock(fd.get(), LOCK_EX);  // held until the rename: the file is not stale
  // An existing file keeps its permission bits. A new one gets mode, or 0666, minus the umask; for
  // example 0666 & ~022 = 0644. fchmod is needed because mkostemp creates the file with owner-only
  // bits.
  const mode_t perms = exists ? (existing.st_mode & 07777) : ((mode ? *mode : 0666) & ~currentUmask());
  // fsync runs before the rename so the new bytes are on disk before they replace the old. Any
  // failure unlinks the temporary and leaves the target as it was.
  if (!writeAll(fd.get(), bytes) || ::fchmod(fd.get(), perms) != 0 || ::fsync(fd.get()) != 0) {
    // errno is saved first because unlink may overwrite it.
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail(writeError(requested, err));
  }
  // The temporary sits in the target's folder, so rename swaps the name in one step and readers
  // see either the old content or the new.
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    return fail(writeError(requested, err));
  }
  ::close(fd.release());  // the data is on disk (fsync above); this ends the lock
  return {};
}

}  // namespace

// Missing keys and keys of the wrong type stay nullopt, so writeFile's defaults apply. Mode keeps
// only the permission bits, so 33188 becomes 420 (octal 644).
WriteOptions WriteOptions::fromJson(const nlohmann::json& options) {
  WriteOptions o;
  if (!options.is_object()) return o;
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto it = options.find(key);
    if (it == options.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  o.append = flag("append");
  o.create = flag("create");
  o.createNew = flag("createNew");
  if (auto it = options.find("mode"); it != options.end() && it->is_number_unsigned()) {
    o.mode = it->get<unsigned>() & 07777;
  }
  return o;
}

WriteOptions WriteOptions::fromHeader(std::string_view header) {
  // Parsing without exceptions yields a discarded value for text that is not JSON, such as
  // "undefined", and that becomes default options.
  auto parsed = nlohmann::json::parse(header, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return {};
  return fromJson(parsed);
}

Expected<std::string> bytesFromJsonBody(const nlohmann::ordered_json& body) {
  if (!body.is_array()) return fail("unexpected invoke body");
  std::string bytes;
  bytes.reserve(body.size());
  for (const auto& v : body) {
    // The range is checked on int64 before narrowing to int, so 256, -1, 1.5 and strings are
    // refused instead of wrapping into a byte.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
      return fail("unexpected invoke body: every element must be a whole number from 0 to 255");
    }
    bytes.push_back(static_cast<char>(v.get<int>()));
  }
  return bytes;
}

Expected<std::string> readFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(openError(path, errno));
  std::string bytes;
  char buffer[65536];
  // Reads to end of file in 64 KiB chunks. A directory opens read-only but fails here, which gives
  // the read-error text.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("failed to read file as text at path: " + shown(path) + " with error: " +
                  osErrorText(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Expected<void> writeFile(const fs::path& path, std::string_view bytes, const WriteOptions& options) {
  const bool append = options.append.value_or(false);
  const bool createNew = options.createNew.value_or(false);
  const bool create = options.create.value_or(true);
  // Only the defaults (no append, no createNew, create left true) take the rename path. Every
  // other combination opens the target in place.
  if (!append && !createNew && create) return replaceFile(path, bytes, options.mode);
  int flags = O_WRONLY | O_CLOEXEC;
  if (append) flags |= O_APPEND;
  if (createNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (create) {
    flags |= O_CREAT;
  }
  // Without append the file is truncated, so create:false on an existing file replaces all of its
  // content.
  if (!append) flags |= O_TRUNC;
  // The mode only counts when O_CREAT makes a new file, and the umask still applies to it.
  Fd fd(::open(path.c_str(), flags, options.mode.value_or(0666)));
  if (fd.get() < 0) return fail(openError(path, errno));
  if (!writeAll(fd.get(), bytes)) return fail(writeError(path, errno));
  // close is checked because it can report a write error that write did not.
  if (::close(fd.release()) != 0) return fail(writeError(path, errno));
  return {};
}

Expected<void> makeDirectory(const fs::path& path, bool recursive) {
  auto failed = [&](int err) {
    return fail("failed to create directory at path: " + shown(path) + " with error: " + osErrorText(err));
  };
  if (!recursive) {
    // Non-recursive mode fails with EEXIST when the path exists and with ENOENT when a parent is
    // missing.
    if (::mkdir(path.c_str(), 0777) != 0) return failed(errno);
    return {};
  }
  struct stat st {};
  // An existing file in the place of the folder is no success.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Expected<void>() : Expected<void>(failed(EEXIST));
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return failed(ec.value());
  return {};
}

bool pathExists(const fs::path& path) {
  struct stat st {};
  // stat follows links, so a broken link counts as missing.
  return ::stat(path.c_str(), &st) == 0;
}

Expected<void> removePath(const fs::path& path, bool recursive) {
  struct stat st {};
  // lstat judges a link by itself, so a link to a folder is unlinked rather than treated as a
  // folder.
  if (::lstat(path.c_str(), &st) != 0) {
    return fail("failed to get metadata of path: " + shown(path) + " with error: " + osErrorText(errno));
  }
  auto failed = [&](int err) {
    return fail("failed to remove path: " + shown(path) + " with error: " + osErrorText(err));
  };
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return failed(errno);
    return {};
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return failed(errno);
    return {};
  }
  std::error_code ec;
  fs::remove_all(path, ec);  // does not follow links inside
  if (ec) return failed(ec.value());
  return {};
}

Expected<nlohmann::ordered_json> readDirectory(const fs::path& path) {
  // closedir is the deleter, so the stream is closed on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) {
    return fail("failed to read directory at path: " + shown(path) + " with error: " + osErrorText(errno));
  }
  auto entries = nlohmann::ordered_json::array();
  for (;;) {
    // readdir returns null both at the end and on error; clearing errno first tells the two apart.
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) {
        return fail("failed to read directory at path: " + shown(path) + " with error: " +
                    osErrorText(errno));
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const fs::path full = path / name;
    struct stat own {};
    struct stat target {};
    // lstat supplies isSymlink for the entry itself, and stat supplies the target's kind. A link
    // to a folder therefore reports both isDirectory and isSymlink.
    const bool haveOwn = ::lstat(full.c_str(), &own) == 0;
    const bool haveTarget = ::stat(full.c_str(), &target) == 0;  // a broken link has none
    entries.push_back(nlohmann::ordered_json{
        {"name", utf8Lossy(name)},
        {"isDirectory", haveTarget && S_ISDIR(target.st_mode)},
        {"isFile", haveTarget && S_ISREG(target.st_mode)},
        {"isSymlink", haveOwn && S_ISLNK(own.st_mode)},
    });
  }
  return entries;
}

Expected<void> copyFile(const fs::path& from, const fs::path& to) {
  auto failed = [&](const std::string& why) {
    return fail("failed to copy file from path: " + shown(from) + ", to path: " + shown(to) +
                " with error: " + why);
  };
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return failed(osErrorText(errno));
  struct stat src {};
  if (::fstat(in.get(), &src) != 0) return failed(osErrorText(errno));
  if (!S_ISREG(src.st_mode)) return failed("the source path is not a regular file");
  struct stat dst {};
  // Opening the target would empty the source when both are the same file.
  if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
    return failed("the source and the target are the same file");
  }
  // The create mode only applies to a new file and is reduced by the umask, hence the fchmod after
  // the copy.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 07777));
  if (out.get() < 0) return failed(osErrorText(errno));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(osErrorText(errno));
    }
    if (n == 0) break;
    if (!writeAll(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      return failed(osErrorText(errno));
    }
  }
  if (::fchmod(out.get(), src.st_mode & 07777) != 0) return failed(osErrorText(errno));
  if (::close(out.release()) != 0) return failed(osErrorText(errno));
  return {};
}

}  // namespace tavrin::services::files
