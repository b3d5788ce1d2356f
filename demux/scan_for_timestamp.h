// The positioned scan for the next (or previous) packet of a PID that carries
// a DTS.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

enum class ScanDirection : int32_t { kForward, kBackward };

// The raw DTS (100 ns) of the first packet of `pid` (0: any) from *packetIndex on
// (forward) or backwards from it that carries one,
// within maxCount packets; -1 when none. On success *packetIndex moves to that packet.
// With ptsAsDecodeTime a video header's PTS serves where it carries no DTS.
int64_t ScanForTimestamp(const IoCallbacks& io, int32_t packetSize, int32_t startOffset, int64_t* packetIndex,
                         int32_t maxCount, int32_t mediaKind, int32_t pid, ScanDirection direction,
                         bool ptsAsDecodeTime = false);
