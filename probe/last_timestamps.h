// The probe's last-timestamp scan.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Backward from the last packet until every stream has a span, checked
// against the byte-rate estimate (0.0: none).
void ScanLastTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                        int64_t startOffset, int64_t fileSize, double estimate);
