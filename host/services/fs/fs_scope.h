// Which paths the file commands may touch: allowed and denied glob patterns, plus the
// paths a user picked in a dialog. Threading: any thread; the dialog adds while commands check.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "text/expected.h"

namespace tavrin::services::files {

class FsScope {
 public:
  FsScope(std::vector<std::string> allow, std::vector<std::string> deny)
      : allow_(std::move(allow)), deny_(std::move(deny)) {}

  // The patterns of the service's scope, once it is known.
  void setPatterns(std::vector<std::string> allow, std::vector<std::string> deny);

  // "forbidden path: <path>" when a deny pattern matches or nothing allows it.
  Expected<void> check(const std::filesystem::path& path) const;

  enum class Pick { File, Folder, FolderTree };
  // A picked file; a picked folder with its direct entries, or with everything below it.
  void allowPicked(const std::filesystem::path& path, Pick kind);

 private:
  bool allowedByPick(const std::string& path) const;

  mutable std::mutex mutex_;
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
  std::vector<std::string> pickedExact_;
  std::vector<std::string> pickedFolders_;
  std::vector<std::string> pickedTrees_;
};

}  // namespace tavrin::services::files
