// The delivered timeline of a file joined from recordings (with cat, or a
// recording whose clock jumps): per program, the segments between the points
// where its reference stream's clock jumps, each with its byte range, its raw
// clock range and where a read from the first packet delivers it. The probe
// finds them; the read path sets up its offsets from them after a seek, and
// the time seek finds its target's segment in them.
//
// A segment takes up the timeline where the read path's correction puts it:
// the reference stream's first timestamp after the join (N) one step of the
// old clock (P - Q) after its last one before it (P). Those timestamps lie
// where the reference stream's PES do, which can be half a megabyte from the
// join; the probe takes them when they lie near it, and leaves the others to
// be looked up when a read or a seek first needs the segment (see
// demux/join_anchor.h). Until then the segment is placed by the program's
// timestamps on both sides of the join, which the probe always has: within a
// few tenths of a second, good enough for a description's durations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packet/clock.h"

// The reference stream's timestamps around a join, raw, 100 ns.
struct JoinAnchor {
  int64_t p = -1;  // its last decode time before the join, on the old clock
  int64_t q = -1;  // the one before P (P itself when P is its first)
  int64_t n = -1;  // its first decode time after the join, on the new clock
};

enum class Anchoring : uint8_t {
  kNone,         // the first segment, which needs none
  kPending,      // the reference stream's timestamps not looked up yet
  kAnchored,     // placed by them
  kApproximate,  // looked up and not found: placed by the program's timestamps for good
};

struct ClockSegment {
  int64_t firstByte = 0;       // file offset of the segment's first packet: the join
  int64_t rawStart = 0;        // the reference stream's first decode time in it (N, or the program's until anchored)
  int64_t rawEnd = 0;          // its last decode time in it
  int64_t deliveredStart = 0;  // rawStart as a read from the first packet delivers it
  // Segments after the first: the program's decode times on both sides of
  // the join (of any of its streams), and the reference stream's.
  int64_t programBefore = 0;
  int64_t programAfter = 0;
  JoinAnchor anchor;
  Anchoring anchoring = Anchoring::kNone;

  // A raw decode time of this segment on the delivered timeline; the segment
  // spans less than half the clock's wrap, so a wrap inside it costs nothing.
  int64_t DeliveredOf(int64_t raw) const { return deliveredStart + WrappedDifference(raw, rawStart); }
  int64_t DeliveredEnd() const { return DeliveredOf(rawEnd); }
  // Whether `raw` lies on this segment's clock, within `tolerance` of its range.
  bool HoldsRaw(int64_t raw, int64_t tolerance) const {
    const int64_t at = WrappedDifference(raw, rawStart);
    return at >= -tolerance && at <= WrappedDifference(rawEnd, rawStart) + tolerance;
  }
  bool Placed() const { return anchoring != Anchoring::kPending; }
};

struct ProgramTimeline {
  std::vector<int32_t> pids;           // the program's video and audio PIDs
  int32_t referencePid = 0;            // whose clock the segments follow
  int32_t referenceKind = 0;           // its media kind
  bool referenceDtsOnly = false;       // video keyed on its DTS: B-frame headers' lone PTS passed over
  std::vector<ClockSegment> segments;  // in file order

  // Every segment's start and its predecessor's end, from the joins' anchors
  // in file order, after the first segment or an anchor changed.
  void Settle();
};

struct SegmentMap {
  std::vector<ProgramTimeline> programs;

  // The timeline of the program that holds `pid`, when it has joins; null
  // for a program played on one clock, which is read and sought as ever.
  const ProgramTimeline* JoinedTimelineOf(int32_t pid) const;
  ProgramTimeline* JoinedTimelineOf(int32_t pid);
};

// The segment of a packet at byte `position` whose raw decode time is `raw`:
// the one its position lies in, or a neighbour whose clock holds the time (a
// packet of the old clock muxed just behind the join).
size_t SegmentIndexOf(const ProgramTimeline& timeline, int64_t position, int64_t raw);

// The segment whose delivered span holds `delivered`: the last one that
// starts at or before it (the first one for times before the start).
size_t SegmentAtDelivered(const ProgramTimeline& timeline, int64_t delivered);
