/*
 * Decides whether a path string may be used. Deny globs are tried first and any match refuses;
 * then allow globs admit; then the paths picked in dialogs admit. All lists sit behind one mutex,
 * so setPatterns, allowPicked and check can run on different threads. allowedByPick relies on
 * check already holding that mutex.
 */
#include "fs/fs_scope.h"

#include "fs/glob.h"

namespace tavrin::services::files {

bool FsScope::allowedByPick(const std::string& path) const {
  for (const auto& exact : pickedExact_) {
    if (path == exact) return true;
  }
  for (const auto& folder : pickedFolders_) {
    // Folder picks admit the folder and its direct entries: "/folder/a" passes, but "/folder/a/b"
    // fails because another '/' follows the prefix.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (path == folder || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                           path.find('/', prefix.size()) == std::string::npos)) {
      return true;
    }
  }
  for (const auto& tree : pickedTrees_) {
    if (path == tree || (path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
                         (tree.back() == '/' || path[tree.size()] == '/'))) {
      return true;
    }
  }
  return false;
}

Expected<void> FsScope::check(const std::filesystem::path& path) const {
  const std::string text = path.string();
  std::lock_guard lock(mutex_);
  for (const auto& pattern : deny_) {
    if (globMatch(pattern, text)) return fail("forbidden path: " + text);
  }
  for (const auto& pattern : allow_) {
    if (globMatch(pattern, text)) return {};
  }
  if (allowedByPick(text)) return {};
  return fail("forbidden path: " + text);
}

void FsScope::allowPicked(const std::filesystem::path& path, Pick kind) {
  std::lock_guard lock(mutex_);
  // Picks are stored lexically normalized, and check compares plain strings, so a path matches a
  // pick only when written in that same form.
  std::string text = path.lexically_normal().string();
  switch (kind) {
    case Pick::File: pickedExact_.push_back(std::move(text)); break;
    case Pick::Folder: pickedFolders_.push_back(std::move(text)); break;
    case Pick::FolderTree: pickedTrees_.push_back(std::move(text)); break;
  }
}

}  // namespace tavrin::services::files

namespace tavrin::services::files {

void FsScope::setPatterns(std::vector<std::string> allow, std::vector<std::string> deny) {
  std::lock_guard lock(mutex_);
  allow_ = std::move(allow);
  deny_ = std::move(deny);
}

}  // namespace tavrin::services::files
