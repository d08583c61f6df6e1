/*
 * Validates, repairs and percent-decodes byte strings. stepAt classifies one UTF-8 sequence at a
 * time, with second-byte ranges that exclude overlong forms, surrogates and code points above
 * U+10FFFF. findUtf8Fault stops at the first bad step, while utf8Lossy replaces each bad step and
 * carries on. percentDecodeBytes is separate, and its output may then be checked with the others.
 */
#include "text/utf8_text.h"

namespace tavrin {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One step over `bytes` at `i`: a whole valid sequence, or the maximal invalid
// subpart there (`truncated` when the input ends inside a sequence).
struct Step {
  std::size_t length;
  bool valid;
  bool truncated = false;
};

// Requires i < bytes.size(). For "\xE0\x80" the lead narrows `lo` to 0xA0, so 0x80 fails at k = 1
// and the step is {1, false}.
Step stepAt(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (lead < 0x80) return {1, true};
  std::size_t width = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF are each a one-byte invalid subpart.
    return {1, false};
  }
  for (std::size_t k = 1; k < width; ++k) {
    // For "\xE2\x82" at the end, k reaches 2 past the input and the step is {2, false, true}.
    if (i + k >= bytes.size()) return {k, false, true};
    const auto c = static_cast<unsigned char>(bytes[i + k]);
    // `k` counts the bytes read so far, so the invalid subpart excludes the offending byte, which
    // is then examined again as a new lead.
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return {k, false};
  }
  return {width, true};
}

}  // namespace

std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = stepAt(bytes, i);
    // A truncated tail reports no length, and `i` is where the sequence began.
    if (step.truncated) return Utf8Fault{i, std::nullopt};
    if (!step.valid) return Utf8Fault{i, step.length};
    i += step.length;
  }
  return std::nullopt;
}

std::string describeUtf8Fault(const Utf8Fault& fault) {
  if (fault.length) {
    return "invalid utf-8 sequence of " + std::to_string(*fault.length) + " bytes from index " +
           std::to_string(fault.validUpTo);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(fault.validUpTo);
}

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Every step has a length of at least 1, so the loop always advances; "a\xE2\x82" gives "a"
  // followed by one replacement.
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = stepAt(bytes, i);
    if (step.valid) out.append(bytes.substr(i, step.length));
    else out += kReplacement;
    i += step.length;
  }
  return out;
}

std::string percentDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%4" at the end, or "%zz", is copied byte by byte; "%41" decodes to "A" and skips two more
    // characters.
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hexValue(text[i + 1]);
      int l = hexValue(text[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace tavrin
