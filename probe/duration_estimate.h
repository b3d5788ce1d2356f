// A second opinion on the playing time: the byte rate over about one second of
// decode timestamps at the start of the file, against the file's size.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Seconds, or 0.0 when there is no estimate. Leaves the file position as it found it.
double EstimateDuration(const MediaFileDesc& desc, const IoCallbacks& io, int32_t packetSize, int32_t startOffset,
                        double windowSeconds);
