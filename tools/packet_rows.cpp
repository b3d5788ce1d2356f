// Lines of the `packets` listing.
#include "tools/packet_rows.h"

#include <cinttypes>
#include <string>

#include "tools/text.h"

namespace {

// Prints packets as CSV or as aligned columns; in both forms the header and the row must keep the
// same field order. A timestamp of -1 is absent: its units column shows a dash, while CSV leaves
// both its fields empty. A packet's index comes from the file position after the read.
std::string Units(int64_t value) { return value == -1 ? "-" : std::to_string(value); }

}  // namespace

void PrintPacketHeader(FILE* out, bool csv) {
  if (csv) {
    std::fprintf(out, "index,pid,kind,pts_100ns,pts_seconds,dts_100ns,dts_seconds,payload_start,payload_end\n");
    return;
  }
  std::fprintf(out, "%10s %6s %-7s %14s %14s %14s %14s %7s %7s\n", "index", "pid", "kind", "pts_100ns", "pts_seconds",
               "dts_100ns", "dts_seconds", "start", "end");
}

void PrintPacketRow(FILE* out, const PacketRow& row, bool csv) {
  const TsPacket& p = *row.packet;
  if (csv) {
    // Absent timestamps are empty fields.
    std::string pts = p.pts == -1 ? "" : std::to_string(p.pts);
    std::string dts = p.dts == -1 ? "" : std::to_string(p.dts);
    std::string ptsSeconds = p.pts == -1 ? "" : SecondsText(p.pts);
    std::string dtsSeconds = p.dts == -1 ? "" : SecondsText(p.dts);
    std::fprintf(out, "%" PRId64 ",%d,%s,%s,%s,%s,%s,%d,%d\n", row.index, p.pid, MediaKindName(p.mediaKind),
                 pts.c_str(), ptsSeconds.c_str(), dts.c_str(), dtsSeconds.c_str(), p.payloadStart, p.payloadEnd);
    return;
  }
  // The widths repeat those of the header's format, so change both together.
  std::fprintf(out, "%10" PRId64 " %6d %-7s %14s %14s %14s %14s %7d %7d\n", row.index, p.pid,
               MediaKindName(p.mediaKind), Units(p.pts).c_str(), SecondsText(p.pts).c_str(), Units(p.dts).c_str(),
               SecondsText(p.dts).c_str(), p.payloadStart, p.payloadEnd);
}

int64_t IndexOfPacketJustRead(int64_t position, int64_t startOffset, int32_t packetSize) {
  if (packetSize <= 0) return -1;
  // The position is just past the packet, hence the - 1: from offset 0 with 188-byte packets,
  // position 564 gives 3 - 1 = 2.
  return (position - startOffset) / packetSize - 1;
}
