// Glob patterns over whole paths: "**" crosses folders, "*" and "?" stay inside one,
// "[abc]", "[a-z]" and "[!x]" match one character. A leading dot needs no literal match,
// so "**" covers ".npmrc" and ".tavrin/".
#pragma once

#include <string_view>

namespace tavrin::services::files {

bool globMatch(std::string_view pattern, std::string_view path);

// The same over texts where "/" is a plain character (addresses): "*" matches any run.
bool textGlobMatch(std::string_view pattern, std::string_view text);

}  // namespace tavrin::services::files
