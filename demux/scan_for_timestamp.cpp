// The positioned scan for the next (or previous) packet of a PID whose PES
// header carries a decode timestamp. Raw timestamps: no continuity correction.
#include "demux/scan_for_timestamp.h"

#include <algorithm>
#include <cstdint>

#include "demux/pes_header_parser.h"
#include "packet/transport_packet.h"

namespace {

constexpr int32_t kScanBuffer = 1024;

}  // namespace

int64_t ScanForTimestamp(const PacketCursor& cursor, const TimestampScan& scan, int64_t* packetIndex, int32_t maxCount,
                         ScanDirection direction) {
  const int32_t packetSize = cursor.packetSize;
  if (!packetIndex || !cursor.io || packetSize <= 0 || packetSize > kScanBuffer) return -1;
  const IoCallbacks& io = *cursor.io;
  if (!io.read || !io.seek) return -1;
  const bool backward = direction == ScanDirection::kBackward;
  int64_t position = 0;
  if (!ByteOffsetOf(cursor, *packetIndex, &position)) return -1;
  if (io.seek(io.handle, position, kSeekSet) != 0) return -1;

  uint8_t buffer[kScanBuffer];
  // A backward scan ends at packet index 0: the bytes before it are no packets.
  if (backward && *packetIndex < 0) return -1;
  for (int32_t i = 0; i < maxCount; ++i) {
    const int32_t count = io.read(io.handle, buffer, packetSize);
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
          *packetIndex += backward ? -static_cast<int64_t>(i) : i;
          return decodeTime;
        }
      }
    }
    // Back to the start of the packet before the one just read; stepping back
    // over the bytes actually read keeps the scan on packet boundaries when a
    // read at the end of the file comes short.
    if (!backward) continue;
    if (i == *packetIndex) return -1;
    const int64_t stepBack = static_cast<int64_t>(std::min(std::max(count, 0), packetSize)) + packetSize;
    if (io.seek(io.handle, -stepBack, kSeekCurrent) != 0) return -1;
  }
  return -1;
}
