/*
 * Matches glob patterns against a path or a text with a recursive backtracking walk. matchFrom
 * steps through the pattern and, at each '*', hands the rest of the pattern back to itself at
 * every candidate start. '?' and bracket classes consume one whole UTF-8 character, read with
 * charLength and decodeAt, while literals compare byte by byte. In path mode '/' stops '*', '?'
 * and classes, and only '**' crosses it; in text mode '/' is an ordinary character.
 */
#include "fs/glob.h"

#include <cstddef>
#include <cstdint>

namespace tavrin::services::files {
namespace {

// Length of the UTF-8 sequence that starts at `s[i]` (1 for stray bytes).
std::size_t charLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the view counts as one byte, so no read goes past it: a lone
  // trailing 0xC3 gives 1.
  return i + n <= s.size() ? n : 1;
}

std::uint32_t decodeAt(std::string_view s, std::size_t i, std::size_t n) {
  auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b;
  // Keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F for two-byte sequences, 0x0F for three
  // and 0x07 for four.
  std::uint32_t cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Matches a class at pattern[p] ('[' already seen at p) against code point c.
// Returns the index after the class, or 0 when the class is not closed.
std::size_t matchClass(std::string_view pat, std::size_t p, std::uint32_t c, bool& matched) {
  std::size_t i = p + 1;
  bool negate = false;
  if (i < pat.size() && (pat[i] == '!' || pat[i] == '^')) {
    negate = true;
    ++i;
  }
  bool hit = false;
  bool first = true;
  // `first` lets a ']' right after '[' or the negation mark be a member, as in "[]a]".
  while (i < pat.size() && (pat[i] != ']' || first)) {
    first = false;
    const std::size_t n = charLength(pat, i);
    const std::uint32_t lo = decodeAt(pat, i, n);
    i += n;
    std::uint32_t hi = lo;
    if (i + 1 < pat.size() && pat[i] == '-' && pat[i + 1] != ']') {
      const std::size_t m = charLength(pat, i + 1);
      hi = decodeAt(pat, i + 1, m);
      i += 1 + m;
    }
    if (c >= lo && c <= hi) hit = true;
  }
  // An unclosed class returns 0, and matchFrom then compares the '[' as a literal.
  if (i >= pat.size()) return 0;
  matched = hit != negate;
  return i + 1;
}

bool matchFrom(std::string_view pat, std::size_t p, std::string_view s, std::size_t i, bool slashIsPlain) {
  while (p < pat.size()) {
    const char pc = pat[p];
    if (pc == '*') {
      const bool twin = p + 1 < pat.size() && pat[p + 1] == '*';
      const bool deep = twin || slashIsPlain;
      std::size_t next = p + (twin ? 2 : 1);
      // "**/" also matches no folder at all.
      if (twin && next < pat.size() && pat[next] == '/' && matchFrom(pat, next + 1, s, i, slashIsPlain)) return true;
      for (std::size_t k = i;; ++k) {
        if (matchFrom(pat, next, s, k, slashIsPlain)) return true;
        // The rest is tried at k before s[k] is checked, so a single '*' may stop just before a
        // '/' but never consumes one.
        if (k >= s.size() || (!deep && s[k] == '/')) return false;
      }
    }
    if (i >= s.size()) return false;
    const std::size_t n = charLength(s, i);
    if (pc == '?') {
      if (s[i] == '/' && !slashIsPlain) return false;
      ++p;
      i += n;
      continue;
    }
    if (pc == '[') {
      bool matched = false;
      const std::size_t after = matchClass(pat, p, decodeAt(s, i, n), matched);
      if (after != 0) {
        if (!matched || (s[i] == '/' && !slashIsPlain)) return false;
        p = after;
        i += n;
        continue;
      }
    }
    if (pc != s[i]) return false;
    ++p;
    ++i;
  }
  return i == s.size();
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view path) { return matchFrom(pattern, 0, path, 0, false); }

bool textGlobMatch(std::string_view pattern, std::string_view text) {
  return matchFrom(pattern, 0, text, 0, true);
}

}  // namespace tavrin::services::files
