// The read path's timestamp step: the per-PID tracks that hide
// discontinuities by adding an offset to every timestamped packet of a PID,
// carry the clock on across its wrap at 2^32 and pass over single damaged
// timestamps.
#include "demux/timestamp_track.h"

#include "demux/join_anchor.h"
#include "packet/clock.h"

namespace {

// value + addend, or value unchanged when the sum does not fit 64 bits.
int64_t AddWithinRange(int64_t value, int64_t addend) {
  int64_t sum = 0;
  return __builtin_add_overflow(value, addend, &sum) ? value : sum;
}

// A damaged timestamp: the packet is delivered where its series puts it, one
// last step after the PID's previous packet, and the track goes on as if the
// packet had carried that time, so the packets after it are delivered as if
// the damage had not happened.
void DeliverInPlaceOfDamage(TimestampTrack& track, TsPacket* packet, int64_t decodeTime) {
  int64_t expected = track.lastDecodeTime + track.lastStep;
  const int64_t shift = expected + track.offset - decodeTime;
  if (packet->pts != -1) packet->pts = AddWithinRange(packet->pts, shift);
  if (packet->dts != -1) packet->dts = AddWithinRange(packet->dts, shift);
  // The raw decode time stays within one wrap of the clock; the offset
  // carries what it crossed.
  if (expected >= kClockWrap) {
    expected -= kClockWrap;
    track.offset = AddWithinRange(track.offset, kClockWrap);
  } else if (expected < 0) {
    expected += kClockWrap;
    track.offset = AddWithinRange(track.offset, -kClockWrap);
  }
  track.lastDecodeTime = expected;
  if (packet->dts != -1) track.decodeTimeFromPts = false;
}

// The offset of a PID's first timestamped packet since opening or seeking:
// in a joined file, the one a read from the first packet would have built up
// by this packet's segment, from the probe's map; 0 otherwise.
int64_t OffsetFromSegments(const PacketCursor& cursor, int32_t pid, int64_t decodeTime) {
  ProgramTimeline* timeline = cursor.segments ? cursor.segments->JoinedTimelineOf(pid) : nullptr;
  if (!timeline || !cursor.io || !cursor.io->tell) return 0;
  const int64_t packetStart = cursor.io->tell(cursor.io->handle) - cursor.packetSize;
  // The segment and the ones before it placed by their anchors first; that
  // can move the segment's clock range a little, so it is found again.
  size_t at = SegmentIndexOf(*timeline, packetStart, decodeTime);
  AnchorSegmentsThrough(*timeline, at, cursor);
  at = SegmentIndexOf(*timeline, packetStart, decodeTime);
  AnchorSegmentsThrough(*timeline, at, cursor);
  return timeline->segments[at].DeliveredOf(decodeTime) - decodeTime;
}

// A jump at a join that the map knows: its segment's offset, when that puts
// the packet on the PID's series (within the threshold of its previous
// delivered time). False for a jump that the map lacks.
bool OffsetAtJoin(const PacketCursor& cursor, int32_t pid, int64_t decodeTime, int64_t previousDelivered,
                  int64_t* offset) {
  if (!cursor.segments || !cursor.segments->JoinedTimelineOf(pid)) return false;
  *offset = OffsetFromSegments(cursor, pid, decodeTime);
  const int64_t step = AddWithinRange(decodeTime, *offset) - previousDelivered;
  return step <= kDiscontinuityThreshold && step >= -kDiscontinuityThreshold;
}

}  // namespace

TimestampStep FollowTimestampTrack(TimestampTrack& track, TsPacket* packet, const PacketCursor& cursor,
                                   const MediaFileDesc* description) {
  const bool ptsAlone = packet->dts == -1;

  if (track.started && ptsAlone && !track.decodeTimeFromPts) {
    // B-frame headers carry a PTS alone (their DTS would equal it): once the
    // PID's I- and P-frames have set up a track, its offset applies to them
    // too, or they would be delivered in the raw time base. Measured from the
    // track's decode time, a PTS that wrapped before the DTS did stays next
    // to it. They neither create nor update a track.
    packet->pts =
        AddWithinRange(track.lastDecodeTime + WrappedDifference(packet->pts, track.lastDecodeTime), track.offset);
    return TimestampStep::kInStep;
  }

  // ISO/IEC 13818-1, 2.4.3.7: a header without DTS means DTS = PTS. Video
  // whose headers never carry one follows its PTS; its dts stays -1.
  const int64_t decodeTime = ptsAlone ? packet->pts : packet->dts;
  if (!track.started) {
    const int64_t offset = OffsetFromSegments(cursor, packet->pid, decodeTime);
    track = TimestampTrack{0, decodeTime, offset, ptsAlone, true, true};
    if (offset == 0) return TimestampStep::kInStep;
    if (packet->pts != -1) packet->pts = AddWithinRange(packet->pts, offset);
    if (packet->dts != -1) packet->dts = AddWithinRange(packet->dts, offset);
    return TimestampStep::kInStep;
  }

  // Across the clock's wrap at 2^32 the step is taken modulo the wrap, and
  // the offset carries the delivered times on past it.
  const int64_t plainStep = decodeTime - track.lastDecodeTime;
  int64_t step = WrappedDifference(decodeTime, track.lastDecodeTime);
  int64_t offset = AddWithinRange(track.offset, step - plainStep);
  TimestampStep met = step != plainStep ? TimestampStep::kWrap : TimestampStep::kInStep;
  // A step of exactly 2.9 s either way is still no discontinuity.
  if (step > kDiscontinuityThreshold || step < -kDiscontinuityThreshold) {
    if (JumpIsDamage(cursor, packet->pid, packet->mediaKind, track, decodeTime)) {
      DeliverInPlaceOfDamage(track, packet, decodeTime);
      return TimestampStep::kDamaged;
    }
    // A real discontinuity: its correction is worked out over the raw values
    // as they stand, and the step kept is the one delivered, the series' own
    // rather than the jump. Behind a single packet whose own predecessor in
    // the file does not continue it, there is no series to continue: that
    // packet was the odd one (a damaged first timestamp after opening or
    // seeking), and the series goes on uncorrected from here.
    const int64_t previousDelivered = AddWithinRange(track.lastDecodeTime, track.offset);
    int64_t joinOffset = 0;
    if (OffsetAtJoin(cursor, packet->pid, decodeTime, previousDelivered, &joinOffset)) {
      // A join of the probe's map: the offset that a read from the first
      // packet gives, however few packets of the PID this read has seen.
      offset = joinOffset;
      step = AddWithinRange(decodeTime, joinOffset) - previousDelivered;
      met = TimestampStep::kJoin;
    } else {
      const bool loneDamaged =
          track.onePacket && LonePacketWasDamaged(cursor, packet->pid, packet->mediaKind, track, decodeTime);
      const int64_t correction = loneDamaged ? 0
                                             : ComputeTimestampOffset(cursor, description, packet->pid, decodeTime,
                                                                      track.lastDecodeTime, plainStep, track.lastStep);
      offset = AddWithinRange(track.offset, correction);
      step = AddWithinRange(plainStep, correction);
      met = loneDamaged ? TimestampStep::kDamaged : TimestampStep::kJoin;
    }
  }
  track = TimestampTrack{step, decodeTime, offset, track.decodeTimeFromPts && ptsAlone, false, true};

  if (packet->pts != -1) packet->pts = AddWithinRange(packet->pts, offset);
  if (packet->dts != -1) packet->dts = AddWithinRange(packet->dts, offset);
  return met;
}
