// Bit rates, start times and durations of the described streams, programs and
// file, once the timestamp scans have run.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "probe/stream_timings.h"

// Program bit rates from their streams', the file's from the largest program's.
void ComputeBitRates(MediaFileDesc& desc);

// Removes the streams whose timing gives no usable duration (no first
// timestamp, or a span under a millisecond) with their timings, then programs
// left empty. False when no program remains.
bool PruneStreamsWithoutDuration(MediaFileDesc& desc, StreamTimings& timings);

// Writes what the timings settle: start times, spans (with frame counts and
// audio durations), the program and file durations, the file's duration for
// the streams without a span, first audio PIDs and relative starts.
void SettleDurationsAndStarts(MediaFileDesc& desc, const StreamTimings& timings);
