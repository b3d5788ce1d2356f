// The read modes and the packet test of the raw packet reader (demux/read_path.h),
// and the positioned scan for the next (or previous) packet of a PID that
// carries a DTS.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

constexpr int32_t kReadAnyPid = 0;
constexpr int32_t kReadOnePid = 1;

// Whether a read of `count` bytes holds a whole transport packet: a full
// block, or, at the end of a file of 192- or 204-byte units, a last block cut
// short after its 188 bytes (the last packet of a 192-byte file is never
// followed by the prefix that completes its block).
inline bool HoldsTransportPacket(int32_t count, int32_t packetSize) {
  return count == packetSize || (count >= 188 && count < packetSize);
}

// The raw DTS (100 ns) of the first packet of `pid` (0: any) from *packetIndex on
// (direction 0) or backwards from it (any other direction) that carries one,
// within maxCount packets; -1 when none. On success *packetIndex moves to that packet.
// With ptsAsDecodeTime a video header's PTS serves where it carries no DTS.
int64_t ScanForTimestamp(const IoCallbacks& io, int32_t packetSize, int32_t startOffset, int64_t* packetIndex,
                         int32_t maxCount, int32_t mediaKind, int32_t pid, int32_t direction,
                         bool ptsAsDecodeTime = false);
