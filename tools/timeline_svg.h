// The timeline as one self-contained SVG file: a header on the file, one
// band per stream (its bit rate as a step line over time, its timestamps
// against the packet index with the jumps marked) and a footer on how it
// was made. Elements carry data- attributes with the exact figures drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/stream_timeline.h"

struct TimelineFacts {
  std::string fileName;
  int64_t fileSize = 0;
  int32_t packetSize = 0;
  double duration = 0;  // of the description, seconds
  int32_t programs = 0;
  int64_t packetsInFile = 0;  // from the file size: the packet index axis
  int64_t packetsDelivered = 0;
};

// At most this many vertices per series, marked points aside.
constexpr int32_t kMaxPointsPerSeries = 2000;

std::string TimelineSvg(const TimelineFacts& facts, const std::vector<StreamTimeline>& streams);
