// What a watched region did after an input: the times its pixels changed, grouped
// into bursts (changes closer than `burstGapMs` are one repaint), and whether it has
// been still long enough to call it settled.
#pragma once

#include <vector>

namespace latency {

class ChangeLog {
 public:
  ChangeLog(double stillMs, double burstGapMs) : stillMs_(stillMs), burstGapMs_(burstGapMs) {}

  // A grab taken `atMs` after the input; `changed` when it differs from the one before.
  void grabbed(double atMs, bool changed) {
    ++grabs_;
    if (!changed) return;
    if (changes_ == 0) firstMs_ = atMs;
    if (changes_ == 0 || atMs - lastMs_ > burstGapMs_) ++bursts_;
    lastMs_ = atMs;
    ++changes_;
    if (times_.size() < kKeptTimes) times_.push_back(atMs);
  }

  // At least one change, and none for `stillMs` up to `nowMs`.
  bool settled(double nowMs) const { return changes_ > 0 && nowMs - lastMs_ >= stillMs_; }

  int changes() const { return changes_; }
  int bursts() const { return bursts_; }
  int grabs() const { return grabs_; }
  double firstMs() const { return firstMs_; }
  double lastMs() const { return lastMs_; }
  // The times of the first changes, for a look at what a slow action did.
  const std::vector<double>& times() const { return times_; }

 private:
  static constexpr std::size_t kKeptTimes = 64;
  double stillMs_;
  double burstGapMs_;
  int grabs_ = 0;
  int changes_ = 0;
  int bursts_ = 0;
  double firstMs_ = 0;
  double lastMs_ = 0;
  std::vector<double> times_;
};

}  // namespace latency
