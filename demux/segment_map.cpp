// Looking up the segments of a joined file's delivered timeline.
#include "demux/segment_map.h"

#include <algorithm>

#include "packet/clock.h"

// Goes in file order because each start is worked out through the predecessor's rawStart and
// deliveredStart, which must be final by then. A changed anchor therefore shifts every later
// segment too.
void ProgramTimeline::Settle() {
  for (size_t k = 1; k < segments.size(); ++k) {
    ClockSegment& before = segments[k - 1];
    ClockSegment& segment = segments[k];
    if (segment.anchoring == Anchoring::kAnchored) {
      // The read path moves N one step of the old clock (P - Q) past P.
      const JoinAnchor& a = segment.anchor;
      before.rawEnd = a.p;
      segment.rawStart = a.n;
      // With P delivered at 1000 and P - Q = 40, N is delivered at 1040; where Q equals P the step
      // is zero.
      segment.deliveredStart = before.DeliveredOf(a.p) + WrappedDifference(a.p, a.q);
    } else {
      before.rawEnd = segment.programBefore;
      segment.rawStart = segment.programAfter;
      // No step is added here: programAfter is delivered at the same time as programBefore.
      segment.deliveredStart = before.DeliveredOf(segment.programBefore);
    }
  }
}

template <typename Map, typename Timeline>
Timeline* JoinedTimelineIn(Map& map, int32_t pid) {
  // The first program listing the PID decides, even when its single segment makes the answer null.
  for (Timeline& timeline : map.programs)
    if (std::find(timeline.pids.begin(), timeline.pids.end(), pid) != timeline.pids.end())
      return timeline.segments.size() > 1 ? &timeline : nullptr;
  return nullptr;
}

const ProgramTimeline* SegmentMap::JoinedTimelineOf(int32_t pid) const {
  return JoinedTimelineIn<const SegmentMap, const ProgramTimeline>(*this, pid);
}

ProgramTimeline* SegmentMap::JoinedTimelineOf(int32_t pid) {
  return JoinedTimelineIn<SegmentMap, ProgramTimeline>(*this, pid);
}

size_t SegmentIndexOf(const ProgramTimeline& timeline, int64_t position, int64_t raw) {
  const std::vector<ClockSegment>& segments = timeline.segments;
  size_t at = 0;
  while (at + 1 < segments.size() && segments[at + 1].firstByte <= position) ++at;
  // Needs at least one segment. The segment found by position wins over its neighbours, and is
  // also the fallback when no clock holds the time.
  if (segments[at].HoldsRaw(raw, kDiscontinuityThreshold)) return at;
  if (at > 0 && segments[at - 1].HoldsRaw(raw, kDiscontinuityThreshold)) return at - 1;
  if (at + 1 < segments.size() && segments[at + 1].HoldsRaw(raw, kDiscontinuityThreshold)) return at + 1;
  return at;
}

size_t SegmentAtDelivered(const ProgramTimeline& timeline, int64_t delivered) {
  // Stops at the first later start, so an empty timeline also gives 0.
  size_t at = 0;
  while (at + 1 < timeline.segments.size() && timeline.segments[at + 1].deliveredStart <= delivered) ++at;
  return at;
}
