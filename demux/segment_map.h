// The delivered timeline of a file joined from recordings (with cat, or a
// recording whose clock jumps): per program, the segments between the points
// where its reference stream's clock jumps, each with its byte range, its raw
// clock range and where a read from the first packet delivers it. The probe
// finds them; the read path sets up its offsets from them after a seek, and
// the time seek finds its target's segment in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet/clock.h"

struct ClockSegment {
  int64_t firstByte = 0;       // file offset of the segment's first packet: the join
  int64_t rawStart = 0;        // the reference stream's first decode time in it, raw, 100 ns
  int64_t rawEnd = 0;          // its last decode time in it
  int64_t deliveredStart = 0;  // rawStart as a read from the first packet delivers it

  // A raw decode time of this segment on the delivered timeline; the segment
  // spans less than half the clock's wrap, so a wrap inside it costs nothing.
  int64_t DeliveredOf(int64_t raw) const { return deliveredStart + WrappedDifference(raw, rawStart); }
  int64_t DeliveredEnd() const { return DeliveredOf(rawEnd); }
  // Whether `raw` lies on this segment's clock, within `tolerance` of its range.
  bool HoldsRaw(int64_t raw, int64_t tolerance) const {
    const int64_t at = WrappedDifference(raw, rawStart);
    return at >= -tolerance && at <= WrappedDifference(rawEnd, rawStart) + tolerance;
  }
};

struct ProgramTimeline {
  std::vector<int32_t> pids;           // the program's video and audio PIDs
  int32_t referencePid = 0;            // whose clock the segments follow
  std::vector<ClockSegment> segments;  // in file order
};

struct SegmentMap {
  std::vector<ProgramTimeline> programs;

  // The timeline of the program that holds `pid`, when it has joins; null
  // for a program played on one clock, which is read and sought as ever.
  const ProgramTimeline* JoinedTimelineOf(int32_t pid) const;
};

// The segment of a packet at byte `position` whose raw decode time is `raw`:
// the one its position lies in, or a neighbour whose clock holds the time (a
// packet of the old clock muxed just behind the join).
const ClockSegment& SegmentOf(const ProgramTimeline& timeline, int64_t position, int64_t raw);

// The segment whose delivered span holds `delivered`: the last one that
// starts at or before it (the first one for times before the start).
size_t SegmentAtDelivered(const ProgramTimeline& timeline, int64_t delivered);
