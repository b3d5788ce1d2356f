// The probe's first-timestamp scan.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Forward from the first packet until every stream has its first timestamp.
// False when a packet without the sync byte was met: the probe then fails.
bool ScanFirstTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                         int64_t startOffset);
