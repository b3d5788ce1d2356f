// One stream's timeline: bins, points, marks and their thinning for drawing.
#include "tools/stream_timeline.h"

#include <algorithm>
#include <cmath>

namespace {

// Gathers one stream's bytes and timestamps while the file is read, then marks jumps and thins the
// data to what a drawing can show. AddDelivered and AddRaw fill the timeline side by side, and
// Finish joins the two by packet index, which both must supply in rising order. DecimateBins and
// PointsToDraw then work on the finished bins and points without changing them. Seconds are
// rounded down, so that times below zero get bins as wide as the others.
int64_t FloorDiv(int64_t value, int64_t by) {
  // Integer division rounds toward zero: -1 by 10 gives 0 with a remainder and differing signs, so
  // the result becomes -1, while -20 by 10 stays -2.
  int64_t q = value / by;
  return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

}  // namespace

int64_t PlottedTimestamp(int64_t pts, int64_t dts) { return dts != -1 ? dts : pts; }

int64_t RateSeries::TotalBytes() const {
  int64_t total = 0;
  for (int64_t b : bytes) total += b;
  return total;
}

void StreamTimeline::AddDelivered(int64_t index, int64_t payloadBytes, int64_t timestamp, double positionSeconds) {
  ++packets_;
  if (timestamp != -1) {
    TimelinePoint point;
    point.index = index;
    point.delivered = timestamp;
    points_.push_back(point);
    // The first point must fetch a bin even in second 0, where currentSecond_ already stands while
    // currentBin_ is still null.
    const int64_t second = FloorDiv(timestamp, kUnitsPerSecond);
    // A packet costs a map look-up only when its second differs from the last one's.
    if (points_.size() == 1 || second != currentSecond_) {
      currentSecond_ = second;
      currentBin_ = &byTime_[second];
    }
  }
  if (payloadBytes <= 0) return;
  // A packet without a timestamp adds its bytes to the bin of the last timestamp seen.
  if (currentBin_) {
    *currentBin_ += payloadBytes;
  } else {
    // No timestamp yet: the bytes count in the first timestamp's second, or
    // by file position if none ever comes.
    bytesBeforeFirstTimestamp_ += payloadBytes;
    byPosition_[static_cast<int64_t>(std::floor(positionSeconds))] += payloadBytes;
  }
}

const std::map<int64_t, int64_t>& StreamTimeline::BytesBySecond() const {
  return points_.empty() ? byPosition_ : byTime_;
}

void StreamTimeline::Finish() {
  if (!points_.empty() && bytesBeforeFirstTimestamp_ > 0) {
    // The first point in file order decides the second, even if a later point has a lower
    // timestamp.
    byTime_[FloorDiv(points_.front().delivered, kUnitsPerSecond)] += bytesBeforeFirstTimestamp_;
    bytesBeforeFirstTimestamp_ = 0;
  }
  size_t r = 0;
  // The read path adds an offset to the timestamps of a PID, 0 at first,
  // changed only where it corrects a jump: where delivered minus raw changes.
  int64_t lastOffset = 0;
  for (size_t i = 0; i < points_.size(); ++i) {
    TimelinePoint& point = points_[i];
    if (i > 0) {
      const int64_t step = point.delivered - points_[i - 1].delivered;
      point.bigStep = step > kDiscontinuityThreshold || step < -kDiscontinuityThreshold;
    }
    while (r < raw_.size() && raw_[r].first < point.index) ++r;
    if (r < raw_.size() && raw_[r].first == point.index) {
      point.raw = raw_[r].second;
      // With offsets 0, 0, -4000, -4000 only the third point is marked, since the fourth keeps the
      // new offset. A point without a raw timestamp leaves lastOffset alone.
      const int64_t offset = point.delivered - *point.raw;
      point.corrected = offset != lastOffset;
      lastOffset = offset;
    }
  }
}

RateSeries DecimateBins(const std::map<int64_t, int64_t>& bytesBySecond, int64_t from, int64_t to, int32_t maxBins) {
  RateSeries series;
  series.firstSecond = from;
  const int64_t span = std::max<int64_t>(to - from, 1);
  // Both divisions round up: 10 seconds in at most 4 bins give 3 seconds per bin and 4 bins, the
  // last reaching past the end. maxBins must be positive.
  series.secondsPerBin = (span + maxBins - 1) / maxBins;
  series.bytes.assign(static_cast<size_t>((span + series.secondsPerBin - 1) / series.secondsPerBin), 0);
  for (const auto& [second, bytes] : bytesBySecond) {
    int64_t bin = (second - from) / series.secondsPerBin;
    // Seconds outside the range go to the first or last bin, which keeps the total complete.
    bin = std::clamp<int64_t>(bin, 0, static_cast<int64_t>(series.bytes.size()) - 1);
    series.bytes[static_cast<size_t>(bin)] += bytes;
  }
  return series;
}

std::vector<size_t> PointsToDraw(const std::vector<TimelinePoint>& points, int64_t firstIndex, int64_t endIndex,
                                 int32_t columns) {
  std::vector<size_t> kept;
  const int64_t span = std::max<int64_t>(endIndex - firstIndex, 1);
  auto columnOf = [&](int64_t index) {
    return std::clamp<int64_t>((index - firstIndex) * columns / span, 0, columns - 1);
  };
  size_t begin = 0;
  while (begin < points.size()) {
    const int64_t column = columnOf(points[begin].index);
    size_t end = begin;
    size_t lowest = begin, highest = begin;
    // Points come in index order, so a column is one unbroken run. The point at begin always
    // matches, so the outer loop advances.
    while (end < points.size() && columnOf(points[end].index) == column) {
      if (points[end].delivered < points[lowest].delivered) lowest = end;
      if (points[end].delivered > points[highest].delivered) highest = end;
      if ((points[end].corrected || points[end].bigStep) && end > 0) kept.push_back(end - 1);
      if (points[end].corrected || points[end].bigStep) kept.push_back(end);
      ++end;
    }
    kept.insert(kept.end(), {begin, lowest, highest, end - 1});
    begin = end;
  }
  // One point can be kept for several reasons, and end - 1 may lie in the previous column; unique
  // drops only neighbours, so the sort comes first.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}
