// A Logger for tests: keeps the lines it was given.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log/logger.h"

namespace tavrin {

class RecordingLogger final : public Logger {
 public:
  void write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  [[nodiscard]] std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tavrin
