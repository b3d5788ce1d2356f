// The positioned scan for the next (or previous) packet of a PID that carries
// a decode timestamp.
#pragma once

#include <cstdint>

#include "demux/packet_cursor.h"

enum class ScanDirection : int32_t { kForward, kBackward };

// A scan's PID that takes the packets of every PID.
constexpr int32_t kAnyPid = 0;

// Which packets a scan looks at and how it reads their timestamps.
struct TimestampScan {
  int32_t pid;        // or kAnyPid
  int32_t mediaKind;  // the kind the packets are parsed as
  // A video header's PTS serves where it carries no DTS (ISO/IEC 13818-1,
  // 2.4.3.7: DTS = PTS).
  bool ptsAsDecodeTime = false;
};

// The raw decode time (100 ns) of the first packet of `scan.pid` from
// *packetIndex on (forward) or backwards from it that carries one, within
// maxCount packets; -1 when none. On success *packetIndex moves to that
// packet. Parsed with a private parser: the read path's state stays as it is.
int64_t ScanForTimestamp(const PacketCursor& cursor, const TimestampScan& scan, int64_t* packetIndex, int32_t maxCount,
                         ScanDirection direction);

// The same from the byte offset *position of a packet's first byte; on
// success *position moves to the first byte of the packet found. Where the
// packet grid moves (a recording cut inside a packet and joined to the next),
// the scan finds it again and goes on over the packets really there.
int64_t ScanForTimestampAt(const PacketCursor& cursor, const TimestampScan& scan, int64_t* position, int32_t maxCount,
                           ScanDirection direction);
