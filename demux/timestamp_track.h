// Timestamp continuity of the read path: per PID, the last raw decode time,
// the step between the last two and the offset that hides discontinuities.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/packet_cursor.h"
#include "packet/clock.h"

struct TimestampTrack {
  int64_t lastStep = 0;
  int64_t lastDecodeTime = 0;  // raw: the DTS, or the PTS while decodeTimeFromPts
  int64_t offset = 0;
  // No packet of the PID has carried a DTS since the tracks were cleared:
  // video without B-frames, whose headers carry a PTS alone (DTS = PTS).
  bool decodeTimeFromPts = false;
  // Only one packet of the PID has been followed since the tracks were cleared.
  bool onePacket = true;
  // A timestamped packet of the PID has set the track up since it was cleared.
  bool started = false;
};

constexpr int64_t kReferenceTolerance = 20000000;  // 2 s

// What the timestamp step met at a packet.
enum class TimestampStep : uint8_t {
  kInStep,   // the series goes on (or starts)
  kWrap,     // across the clock's wrap at 2^32 ticks of 90 kHz, carried on
  kJoin,     // a jump after which the series goes on from the new value: a splice, a recording joined on
  kDamaged,  // one damaged timestamp, delivered where its series puts it
};

// The timestamp step of the read path for a packet of the PID of `track` that
// carries a PTS or a DTS: the track, and the offset it adds. At a jump the
// file (`cursor`, positioned just after the packet) and the description's
// reference streams tell a discontinuity from a damaged timestamp and give
// the correction.
TimestampStep FollowTimestampTrack(TimestampTrack& track, TsPacket* packet, const PacketCursor& cursor,
                                   const MediaFileDesc* description);

// The correction for a jump of `step` from `previousDecodeTime` to
// `decodeTime` (raw values) at the packet of `pid` just read, from the
// reference stream's timestamps; 0 when none.
int64_t ComputeTimestampOffset(const PacketCursor& cursor, const MediaFileDesc* description, int32_t pid,
                               int64_t decodeTime, int64_t previousDecodeTime, int64_t step, int64_t lastStep);

// Whether the jump from `track` to `decodeTime` at the packet of `pid` just
// read is one damaged timestamp: the PID's next decode times in the file come
// back to the series before it instead of going on from it.
bool JumpIsDamage(const PacketCursor& cursor, int32_t pid, int32_t mediaKind, const TimestampTrack& track,
                  int64_t decodeTime);

// Whether the PID's only packet followed so far (after opening or seeking)
// was a damaged timestamp, at a jump from it to `decodeTime`: the PID's
// timestamp before it in the file does not lie on its series.
bool LonePacketWasDamaged(const PacketCursor& cursor, int32_t pid, int32_t mediaKind, const TimestampTrack& track,
                          int64_t decodeTime);
