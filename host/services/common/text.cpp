/*
 * Checks UTF-8 byte by byte by the standard well-formedness rules and reports where the first
 * fault starts. A truncated sequence at the end has no length; a bad byte has the count of bytes
 * consumed before it. describeUtf8Fault turns the fault into text, and osErrorText formats an
 * errno value.
 */
#include "common/text.h"

#include <cstring>

namespace tavrin::services {
namespace {

// Bytes a sequence led by `lead` needs in total, or 0 for a byte that never leads.
int sequenceWidth(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Leads above
  // 0xF4 would go past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Valid range of the byte right after `lead` (the other continuations are 80..BF).
bool secondByteFits(unsigned char lead, unsigned char b) {
  switch (lead) {
    // These ranges rule out overlong three- and four-byte forms (E0, F0), surrogates (ED) and code
    // points above U+10FFFF (F4).
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}

}  // namespace

std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int width = sequenceWidth(lead);
    if (width == 0) return Utf8Fault{i, 1};
    for (int k = 1; k < width; ++k) {
      // Running out of bytes mid-sequence answers no length. For example, "\xE2\x82" gives index 0
      // and the text "incomplete … from index 0".
      if (i + k >= n) return Utf8Fault{i, std::nullopt};
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      const bool fits = k == 1 ? secondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF);
      // The length is the number of bytes before the bad one. For example, "a\xC3(" gives 1 byte
      // from index 1.
      if (!fits) return Utf8Fault{i, static_cast<std::size_t>(k)};
    }
    i += width;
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

std::string osErrorText(int err) {
  char buffer[256];
  // The GNU form may return a static string and not `buffer`, so the returned pointer is used.
  const char* text = strerror_r(err, buffer, sizeof buffer);  // GNU form
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace tavrin::services
