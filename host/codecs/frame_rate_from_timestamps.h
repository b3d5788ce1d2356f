// The frame rate of a video stream whose headers do not state it, from the
// intervals between the timestamps of successive access units (each PES packet
// of such a stream starts one), snapped to the common rates.
#pragma once

#include <cstdint>

class FrameRateFromTimestamps {
 public:
  // A timestamp in 100 ns; -1 is ignored.
  void Add(int64_t timestamp);
  // Frames per second, 0.0 while too few regular intervals have been seen.
  double Rate() const;

 private:
  static constexpr int kMaxIntervals = 16;
  int64_t previous_ = -1;
  int64_t intervals_[kMaxIntervals] = {};
  int count_ = 0;
};

// The common rate within 0.03 % of `rate` (24000/1001, 24, 25, 30000/1001, 30,
// 50, 60000/1001, 60 and a few others), else `rate` rounded to 1/1000.
double SnapFrameRate(double rate);
