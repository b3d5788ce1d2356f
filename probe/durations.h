// Bit rates, start times and durations of the described streams, programs and file.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Program bit rates from their streams', the file's from the largest program's.
void ComputeBitRates(MediaFileDesc& desc);

// Forward from the first packet until every stream has its first timestamp.
// False when a packet without the sync byte was met: the probe then fails.
bool ScanFirstTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                         int64_t startOffset);

// Backward from the last packet until every stream has a span, checked
// against the byte-rate estimate (0.0: none).
void ScanLastTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                        int64_t startOffset, int64_t fileSize, double estimate);

// Removes streams without a usable duration, then programs left empty.
// False when no program remains.
bool PruneStreamsWithoutDuration(MediaFileDesc& desc);

// File duration, durations inherited from it, first audio PIDs and relative starts.
void SettleDurationsAndStarts(MediaFileDesc& desc);
