// Looking up the segments of a joined file's delivered timeline.
#include "demux/segment_map.h"

#include <algorithm>

#include "packet/clock.h"

const ProgramTimeline* SegmentMap::JoinedTimelineOf(int32_t pid) const {
  for (const ProgramTimeline& timeline : programs)
    if (std::find(timeline.pids.begin(), timeline.pids.end(), pid) != timeline.pids.end())
      return timeline.segments.size() > 1 ? &timeline : nullptr;
  return nullptr;
}

const ClockSegment& SegmentOf(const ProgramTimeline& timeline, int64_t position, int64_t raw) {
  const std::vector<ClockSegment>& segments = timeline.segments;
  size_t at = 0;
  while (at + 1 < segments.size() && segments[at + 1].firstByte <= position) ++at;
  if (segments[at].HoldsRaw(raw, kDiscontinuityThreshold)) return segments[at];
  if (at > 0 && segments[at - 1].HoldsRaw(raw, kDiscontinuityThreshold)) return segments[at - 1];
  if (at + 1 < segments.size() && segments[at + 1].HoldsRaw(raw, kDiscontinuityThreshold)) return segments[at + 1];
  return segments[at];
}

size_t SegmentAtDelivered(const ProgramTimeline& timeline, int64_t delivered) {
  size_t at = 0;
  while (at + 1 < timeline.segments.size() && timeline.segments[at + 1].deliveredStart <= delivered) ++at;
  return at;
}
