// The probe's search for joins: the points where a program's reference
// stream's clock jumps (recordings joined end to end, clock restarts).
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/segment_map.h"
#include "probe/stream_timings.h"

// Each program's segments, from the first timestamps in `timings`. Only
// where the clock span from the first to the last timestamp disagrees with the byte-rate estimate (seconds, 0.0 for
// none) are timestamps sampled across the file and bisected to each jump; a
// program without joins gets one segment. Bounded: past a cap on segments
// and readings the search gives up, says so in the log, and the program keeps
// one segment.
SegmentMap FindJoins(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, int32_t packetSize,
                     int64_t startOffset, int64_t fileSize, double estimate);
