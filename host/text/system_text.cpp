/*
 * Turns an errno value into the system's message followed by its number in parentheses.
 */
#include "text/system_text.h"

#include <cstring>

namespace tavrin {

std::string osErrorText(int err) {
  char buffer[256];
  // The GNU strerror_r may return a pointer to a static string instead of filling buffer, so the
  // returned pointer is the one to use.
  const char* text = strerror_r(err, buffer, sizeof buffer);  // GNU form
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace tavrin
