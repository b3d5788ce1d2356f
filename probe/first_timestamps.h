// The probe's first-timestamp scan.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "probe/stream_timings.h"

// Forward from the first packet until every stream has its first timestamp,
// kept in its timing. False when a packet without the sync byte was met: the
// probe then fails.
bool ScanFirstTimestamps(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, uint8_t* packet,
                         int32_t packetSize, int64_t startOffset);
