// Turning a path argument (a path or a "file:" address) into a checked path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "text/expected.h"

namespace tavrin::services::files {

inline constexpr const char* kTraversalError =
    "cannot traverse directory, rewrite the path without the use of `../`";
inline constexpr const char* kNulInPathError = "file name contained an unexpected NUL byte";


// A "file:" address becomes a path first, then every component is checked for "..",
// then a relative path is joined onto `baseDir`.
Expected<std::filesystem::path> resolvePath(const std::string& text,
                                            const std::optional<std::filesystem::path>& baseDir);

}  // namespace tavrin::services::files
