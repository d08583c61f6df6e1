/*
 * Matches glob patterns in one left-to-right scan that remembers the latest "*" and backtracks to
 * it on a mismatch. compile only checks that each "[" is closed, and matches relies on that check.
 */
#include "config/glob_pattern.h"

namespace tavrin {

namespace {

// Index just past the "]" that closes the set opening at `open`, or npos.
std::size_t setEnd(std::string_view pattern, std::size_t open) {
  // A "!" and then a "]" right after the "[" are contents, so "[!]]" closes at its second "]".
  std::size_t i = open + 1;
  if (i < pattern.size() && pattern[i] == '!') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a leading "]" is a member
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == ']') return i + 1;
  }
  return std::string_view::npos;
}

bool inSet(std::string_view set, char c) {  // `set` without the brackets
  bool negate = !set.empty() && set[0] == '!';
  if (negate) set.remove_prefix(1);
  bool found = false;
  for (std::size_t i = 0; i < set.size(); ++i) {
    // A "-" with a character on each side makes a range; a leading or trailing "-" is literal, as
    // in "[a-]".
    if (i + 2 < set.size() && set[i + 1] == '-') {
      if (set[i] <= c && c <= set[i + 2]) found = true;
      i += 2;
    } else if (set[i] == c) {
      found = true;
    }
  }
  // Comparing with negate flips the result for "[!x]".
  return found != negate;
}

bool matchFrom(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0;
  std::size_t starP = std::string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      // Remember where the star is and let it match nothing at first.
      starP = pi++;
      starS = si;
      continue;
    }
    if (pi < p.size()) {
      if (p[pi] == '?') {
        ++pi;
        ++si;
        continue;
      }
      if (p[pi] == '[') {
        std::size_t end = setEnd(p, pi);
        // end - pi - 2 is the length between the brackets; end is never npos here because compile
        // rejected unclosed sets.
        if (inSet(p.substr(pi + 1, end - pi - 2), s[si])) {
          pi = end;
          ++si;
          continue;
        }
      } else if (p[pi] == s[si]) {
        ++pi;
        ++si;
        continue;
      }
    }
    // On a mismatch the last "*" absorbs one more subject character and matching resumes after it.
    // "a*c" against "abc" tries "c" at "b", fails, then matches at "c".
    if (starP == std::string_view::npos) return false;
    pi = starP + 1;
    si = ++starS;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

Expected<GlobPattern> GlobPattern::compile(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '[') continue;
    std::size_t end = setEnd(text, i);
    if (end == std::string_view::npos)
      return fail("invalid pattern \"" + std::string(text) + "\": unclosed '[' at " + std::to_string(i));
    // Resume after the set, so a "[" inside a set is not checked as an opening.
    i = end - 1;
  }
  return GlobPattern(std::string(text));
}

bool GlobPattern::matches(std::string_view subject) const { return matchFrom(text_, subject); }

}  // namespace tavrin
