/*
 * Maps a base directory number to a folder taken from KnownDirs. Some numbers use a KnownDirs root
 * as it is, and others add a fixed home subfolder or the app identifier to a root. A number with
 * no case fails as unknown, and a case whose root is absent fails as unavailable.
 */
#include "fs/base_dirs.h"

namespace tavrin::services::files {
namespace fs = std::filesystem;

Expected<fs::path> baseDirectory(int id, const KnownDirs& dirs) {
  // Returns nullopt when the root is absent, so a missing home gives no folder rather than a bare
  // relative name such as "Music".
  auto under = [](const std::optional<fs::path>& root, const char* name) -> std::optional<fs::path> {
    if (!root) return std::nullopt;
    return *root / name;
  };
  // Appends dirs.identifier to the root. Case 17 stacks under() on this, giving
  // data/identifier/logs.
  auto app = [&](const std::optional<fs::path>& root) -> std::optional<fs::path> {
    if (!root) return std::nullopt;
    return *root / dirs.identifier;
  };
  std::optional<fs::path> dir;
  switch (id) {
    case 1: dir = under(dirs.home, "Music"); break;
    case 2: dir = dirs.cache; break;
    case 3: dir = dirs.config; break;
    // 4 and 5 share the data root, just as 14 and 15 share the app data root.
    case 4:
    case 5: dir = dirs.data; break;
    case 6: dir = under(dirs.home, "Documents"); break;
    case 7: dir = under(dirs.home, "Downloads"); break;
    case 8: dir = under(dirs.home, "Pictures"); break;
    case 9: dir = under(dirs.home, "Public"); break;
    case 10: dir = under(dirs.home, "Videos"); break;
    case 12: dir = dirs.temp; break;
    case 13: dir = dirs.appConfig(); break;
    case 14:
    case 15: dir = app(dirs.data); break;
    case 16: dir = app(dirs.cache); break;
    case 17: dir = under(app(dirs.data), "logs"); break;
    case 18: dir = under(dirs.home, "Desktop"); break;
    case 21: dir = dirs.home; break;
    case 22: dir = dirs.runtime; break;
    case 23: dir = under(dirs.home, "Templates"); break;
    // Numbers without a case, such as 11, 19 and 20, fail here as unknown.
    default: return fail("unknown base directory " + std::to_string(id));
  }
  // Reached when the case matched but its root was nullopt, for example 22 when dirs has no
  // runtime folder.
  if (!dir) return fail("base directory " + std::to_string(id) + " is not available on this system");
  return *dir;
}

}  // namespace tavrin::services::files
