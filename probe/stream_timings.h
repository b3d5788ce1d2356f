// What the timestamp scans find out about each stream while the probe runs:
// its first timestamp near the start of the file and its span to the last
// one near the end. Kept apart from the description, whose start times and
// durations are written once, when the figures are settled.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_records.h"

struct StreamTiming {
  bool hasFirst = false;
  uint32_t firstTicks = 0;  // 90 kHz, low 32 bits
  bool hasSpan = false;
  double span = 0.0;  // seconds from the first timestamp to the last, checked against the estimate
};

// One timing per video and audio stream of a description, in the order of
// ForEachStream, for as long as the description's streams stay in place
// (pruning removes the timings of the streams it removes).
class StreamTimings {
 public:
  explicit StreamTimings(const MediaFileDesc& desc);

  // The timing of `stream`, a stream of the description; null for any other.
  StreamTiming* Of(const StreamDesc& stream);

  // Whether every stream's timing satisfies `test`.
  template <typename Test>
  bool Every(Test&& test) const {
    for (const StreamTiming& timing : timings_)
      if (!test(timing)) return false;
    return true;
  }

  // The timings in the order of ForEachStream.
  std::vector<StreamTiming>& InStreamOrder() { return timings_; }
  const std::vector<StreamTiming>& InStreamOrder() const { return timings_; }

 private:
  const MediaFileDesc& desc_;
  std::vector<StreamTiming> timings_;
};
