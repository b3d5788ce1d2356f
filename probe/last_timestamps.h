// The probe's last-timestamp scan.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/segment_map.h"
#include "probe/stream_timings.h"

// Backward from the last packet until every stream with a first timestamp
// has a span in its timing, checked against the byte-rate estimate (0.0:
// none); a program with joins spans its delivered timeline.
void ScanLastTimestamps(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, uint8_t* packet,
                        int32_t packetSize, int64_t startOffset, int64_t fileSize, double estimate,
                        const SegmentMap& joins = {});
