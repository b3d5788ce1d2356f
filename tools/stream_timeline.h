// What the timeline draws of one stream, gathered from what the plug-in
// delivers: payload bytes in one-second bins, the delivered timestamp of
// every timestamped packet, and the timestamps of the same packets without
// the read path's correction (from a demuxer whose timestamp tracks a seek
// clears after every timestamped packet), so that the packets where the read
// path corrected a jump can be marked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "packet/clock.h"

// The plotted timestamp of a packet record: its DTS, or its PTS when it has
// no DTS (a video PES header with a PTS alone); -1 for none.
int64_t PlottedTimestamp(int64_t pts, int64_t dts);

struct TimelinePoint {
  int64_t index = 0;           // packet index in the file
  int64_t delivered = 0;       // the plotted timestamp as delivered, 100 ns
  std::optional<int64_t> raw;  // the same without the read path's correction
  bool corrected = false;      // delivered and raw step differently here: the read path corrected a jump
  bool bigStep = false;        // more than 2.9 s from the stream's previous point, as delivered
};

// Payload bytes of consecutive bins of `secondsPerBin` seconds each, the
// first starting at `firstSecond`.
struct RateSeries {
  int64_t firstSecond = 0;
  int64_t secondsPerBin = 1;
  std::vector<int64_t> bytes;
  int64_t TotalBytes() const;
};

class StreamTimeline {
 public:
  StreamTimeline(int32_t pid, int32_t mediaKind, uint32_t codecCode)
      : pid_(pid), mediaKind_(mediaKind), codecCode_(codecCode) {}

  // A delivered packet: its index, its payload bytes, its plotted timestamp
  // (-1 for none) and its place in the file as seconds of the file's
  // duration (the bin of a stream that carries no timestamp).
  void AddDelivered(int64_t index, int64_t payloadBytes, int64_t timestamp, double positionSeconds);
  // The uncorrected timestamp of a packet, from the second read.
  void AddRaw(int64_t index, int64_t timestamp) { raw_.emplace_back(index, timestamp); }
  // Matches raw and delivered timestamps and sets the marks; once, after
  // both reads.
  void Finish();

  int32_t Pid() const { return pid_; }
  int32_t MediaKind() const { return mediaKind_; }
  uint32_t CodecCode() const { return codecCode_; }
  int64_t Packets() const { return packets_; }
  bool HasTimestamps() const { return !points_.empty(); }
  const std::vector<TimelinePoint>& Points() const { return points_; }
  // Payload bytes by second: of the delivered timestamps (the bytes of a
  // packet count in the second of its PES's timestamp, those before the
  // first timestamp in the first one), or of the file position when the
  // stream carries no timestamp.
  const std::map<int64_t, int64_t>& BytesBySecond() const;

 private:
  int32_t pid_;
  int32_t mediaKind_;
  uint32_t codecCode_;
  int64_t packets_ = 0;
  std::vector<TimelinePoint> points_;
  std::vector<std::pair<int64_t, int64_t>> raw_;  // packet index, raw timestamp, in index order
  std::map<int64_t, int64_t> byTime_;
  std::map<int64_t, int64_t> byPosition_;
  int64_t bytesBeforeFirstTimestamp_ = 0;
  int64_t currentSecond_ = 0;
  int64_t* currentBin_ = nullptr;  // the bin of currentSecond_ in byTime_; std::map keeps it valid
};

// Bins of `from` to `to` (seconds, `to` excluded), merged into at most
// `maxBins` bins of equal width; every byte stays counted.
RateSeries DecimateBins(const std::map<int64_t, int64_t>& bytesBySecond, int64_t from, int64_t to, int32_t maxBins);

// The points of a series to draw, in order, so that at most about two per
// column of packet indexes remain: in each of `columns` columns of
// [firstIndex, endIndex) the first, the lowest, the highest and the last,
// and every marked point with the one before it.
std::vector<size_t> PointsToDraw(const std::vector<TimelinePoint>& points, int64_t firstIndex, int64_t endIndex,
                                 int32_t columns);
