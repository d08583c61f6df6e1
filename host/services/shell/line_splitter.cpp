/*
 * feed appends incoming bytes to a pending buffer and cuts out every complete line, while finish
 * hands out the unterminated tail once.
 */
#include "shell/line_splitter.h"

namespace tavrin::services::shell {

std::vector<std::string> LineSplitter::feed(std::string_view bytes) {
  pending_.append(bytes);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::string_view rest(pending_.data() + start, pending_.size() - start);
    auto end = rest.find('\n');
    // A '\r' ends a line only when no '\n' remains, so "a\r\nb\n" gives "a\r\n" and "b\n".
    if (end == std::string_view::npos) end = rest.find('\r');
    if (end == std::string_view::npos) break;
    lines.emplace_back(rest.substr(0, end + 1));
    start += end + 1;
  }
  pending_.erase(0, start);
  return lines;
}

std::optional<std::string> LineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string last;
  last.swap(pending_);
  return last;
}

}  // namespace tavrin::services::shell
