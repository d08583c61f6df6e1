// The base folders that a file command's `baseDir` option names by number.
#pragma once

#include <filesystem>

#include "common/known_dirs.h"
#include "text/expected.h"

namespace tavrin::services::files {

// 2 cache, 3 config, 4 data, 5 local data, 6 documents, 7 downloads, 8 pictures,
// 9 public, 10 videos, 1 music, 12 temp, 13 app config, 14 app data, 15 app local data,
// 16 app cache, 17 app log, 18 desktop, 21 home, 22 runtime, 23 templates.
Expected<std::filesystem::path> baseDirectory(int id, const KnownDirs& dirs);

}  // namespace tavrin::services::files
