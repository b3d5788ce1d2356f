// The positioned scan for the next (or previous) packet of a PID whose PES
// header carries a decode timestamp. Raw timestamps: no continuity correction.
#include "demux/scan_for_timestamp.h"

#include <algorithm>
#include <cstdint>

#include "demux/pes_header_parser.h"
#include "packet/sync_run.h"
#include "packet/transport_packet.h"

namespace {

constexpr int32_t kScanBuffer = 1024;
constexpr int32_t kRealignFollowers = 3;

// The block at `at` lacks its sync byte. Whether the packets before and
// after it have theirs: a damaged sync byte on an intact grid, where the
// block is taken as it is.
bool GridHolds(const IoCallbacks& io, int32_t packetSize, int64_t startOffset, int64_t at) {
  uint8_t byte = 0;
  const bool after =
      io.seek(io.handle, at + packetSize, kSeekSet) == 0 && io.read(io.handle, &byte, 1) == 1 && byte == kSyncByte;
  bool before = at - packetSize < startOffset;
  if (!before && io.seek(io.handle, at - packetSize, kSeekSet) == 0 && io.read(io.handle, &byte, 1) == 1)
    before = byte == kSyncByte;
  io.seek(io.handle, at + packetSize, kSeekSet);
  return after && before;
}

// Forward past a cut (a recording cut inside a packet and joined to the
// next): the first packet start after `at` that three more sync bytes
// confirm within the window; -1 when there is none.
int64_t NextPacketStart(const IoCallbacks& io, int32_t packetSize, int64_t at) {
  uint8_t window[kScanBuffer] = {};
  if (io.seek(io.handle, at, kSeekSet) != 0) return -1;
  // A host that reports more bytes than asked for has put no more into the window.
  const int32_t count = std::min(io.read(io.handle, window, kScanBuffer), kScanBuffer);
  int32_t first = 0;
  if (count <= 0 || CountSyncRun(window, count, packetSize, &first) < kRealignFollowers || first == 0) return -1;
  return at + first;
}

// Backward past a cut: the packet start before the one at `at + packetSize`
// on the grid in front of the cut, the last byte at or below `at` that is a
// sync byte with two more one and two packets before it; -1 when none.
int64_t PreviousPacketStart(const IoCallbacks& io, int32_t packetSize, int64_t startOffset, int64_t at) {
  uint8_t window[4 * kPacketSize204] = {};
  const int64_t from = std::max(startOffset, at - 3 * static_cast<int64_t>(packetSize));
  if (io.seek(io.handle, from, kSeekSet) != 0) return -1;
  const int32_t length = static_cast<int32_t>(at - from) + 1;
  if (io.read(io.handle, window, length) != length) return -1;
  for (int64_t z = at; z > at - packetSize && z >= from; --z) {
    const int64_t i = z - from;
    if (window[i] != kSyncByte) continue;
    const bool one = i - packetSize < 0 ? z - packetSize < startOffset : window[i - packetSize] == kSyncByte;
    const bool two = i - 2 * packetSize < 0 || window[i - 2 * packetSize] == kSyncByte;
    if (one && two) return z;
  }
  return -1;
}

}  // namespace

int64_t ScanForTimestampAt(const PacketCursor& cursor, const TimestampScan& scan, int64_t* position, int32_t maxCount,
                           ScanDirection direction) {
  const int32_t packetSize = cursor.packetSize;
  if (!position || !cursor.io || packetSize <= 0 || packetSize > kPacketSize204) return -1;
  const IoCallbacks& io = *cursor.io;
  if (!io.read || !io.seek) return -1;
  const bool backward = direction == ScanDirection::kBackward;
  int64_t at = *position;
  // A backward scan ends at the first packet: the bytes before it are no packets.
  if (backward && at < cursor.startOffset) return -1;
  if (io.seek(io.handle, at, kSeekSet) != 0) return -1;

  uint8_t buffer[kScanBuffer];
  for (int32_t i = 0; i < maxCount; ++i) {
    int32_t count = io.read(io.handle, buffer, packetSize);
    // Forward, a read that returns nothing is the end of the file: every
    // read after it would return nothing too.
    if (count <= 0 && !backward) return -1;
    // A block without its sync byte where the packets around it lack theirs
    // too: the grid moved at a cut, and the scan goes on on the new one.
    if (HoldsTransportPacket(count, packetSize) && buffer[0] != kSyncByte &&
        !GridHolds(io, packetSize, cursor.startOffset, at)) {
      const int64_t realigned =
          backward ? PreviousPacketStart(io, packetSize, cursor.startOffset, at) : NextPacketStart(io, packetSize, at);
      if (realigned >= 0) {
        at = realigned;
        if (io.seek(io.handle, at, kSeekSet) != 0) return -1;
        count = io.read(io.handle, buffer, packetSize);
      } else if (io.seek(io.handle, at + packetSize, kSeekSet) != 0) {
        return -1;
      }
    }
    if (HoldsTransportPacket(count, packetSize)) {
      const uint16_t found = PacketPid(buffer);
      if (scan.pid == kAnyPid || found == scan.pid) {
        // No timestamp until the parser stores one: FillPacketFromPes leaves the
        // record alone when the adaptation field fills the packet.
        TsPacket packet{};
        packet.pts = -1;
        packet.dts = -1;
        packet.mediaKind = scan.mediaKind;
        packet.pid = found;
        packet.data = buffer;
        packet.payloadEnd = packetSize;
        FillPacketFromPes(&packet, AdaptationFieldLength(buffer), nullptr);
        // ISO/IEC 13818-1, 2.4.3.7: a header without DTS means DTS = PTS.
        const int64_t decodeTime = packet.dts == -1 && scan.ptsAsDecodeTime ? packet.pts : packet.dts;
        if (decodeTime != -1) {
          *position = at;
          return decodeTime;
        }
      }
    }
    if (!backward) {
      at += count > 0 ? count : 0;
      continue;
    }
    // Back to the start of the packet before the one just read; stepping back
    // over the bytes actually read keeps the scan on packet boundaries when a
    // read at the end of the file comes short.
    if (at - packetSize < cursor.startOffset) return -1;
    const int64_t stepBack = static_cast<int64_t>(std::min(std::max(count, 0), packetSize)) + packetSize;
    if (io.seek(io.handle, -stepBack, kSeekCurrent) != 0) return -1;
    at -= packetSize;
  }
  return -1;
}

int64_t ScanForTimestamp(const PacketCursor& cursor, const TimestampScan& scan, int64_t* packetIndex, int32_t maxCount,
                         ScanDirection direction) {
  int64_t position = 0;
  if (!packetIndex || !ByteOffsetOf(cursor, *packetIndex, &position)) return -1;
  // A backward scan ends at packet index 0.
  if (direction == ScanDirection::kBackward && *packetIndex < 0) return -1;
  const int64_t found = ScanForTimestampAt(cursor, scan, &position, maxCount, direction);
  // The index of the packet whose first byte lies in its place on the grid,
  // which past a cut is the packet really there.
  if (found != -1 && !PacketIndexAt(cursor, position, packetIndex)) return -1;
  return found;
}
