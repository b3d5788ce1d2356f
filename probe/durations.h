// Bit rates, start times and durations of the described streams, programs and
// file, once the timestamp scans have run.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Program bit rates from their streams', the file's from the largest program's.
void ComputeBitRates(MediaFileDesc& desc);

// Removes streams without a usable duration, then programs left empty.
// False when no program remains.
bool PruneStreamsWithoutDuration(MediaFileDesc& desc);

// File duration, durations inherited from it, first audio PIDs and relative starts.
void SettleDurationsAndStarts(MediaFileDesc& desc);
