// System texts shared by the host: the system's error texts and the NUL bytes it
// cannot take (UTF-8 checks live in text/utf8_text.h).
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// "No such file or directory (os error 2)".
std::string osErrorText(int err);

// The system reads program names, arguments, environment entries and file names
// only up to their first NUL, so a text holding one would reach it cut short.
inline bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// "<what> contained an unexpected NUL byte", the wording of the file service.
inline std::string nulRefusal(std::string_view what) {
  return std::string(what) + " contained an unexpected NUL byte";
}

}  // namespace tavrin
