// Timestamp continuity of the read path: per PID, the last raw DTS, the step
// between the last two and the offset that hides discontinuities.
#pragma once

#include <cstdint>

#include "plugin/host_records.h"

struct TsDemuxer;

struct TimestampTrack {
  int64_t lastStep = 0;
  int64_t lastRawDts = 0;
  int64_t offset = 0;
};

constexpr int64_t kDiscontinuityThreshold = 29000000;  // 2.9 s in 100 ns
constexpr int64_t kReferenceTolerance = 20000000;      // 2 s

// The timestamp step of the read path for a packet that carries a PTS or a
// DTS: the PID's track, and the offset it adds. Always 1.
int32_t FollowTimestampTrack(TsDemuxer& demuxer, TsPacket* packet);

// The correction for a jump of `step` at `packet`, from the reference stream's timestamps; 0 when none.
int64_t ComputeTimestampOffset(TsDemuxer& demuxer, const TsPacket* packet, int64_t step, int64_t lastStep);
