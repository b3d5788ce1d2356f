// The key frame a time seek lands on: the PES starts of the stream from the
// settled packet up to the target, then back from there one by one, each
// looked into until the last key frame at or before the target shows. The
// walk back reads the file once from the target to the key frame (backward
// scans step packet by packet), plus the head of every picture it passes.
#include "demux/key_frame_landing.h"

#include <algorithm>
#include <cstring>

#include "demux/pes_header_parser.h"
#include "demux/scan_for_timestamp.h"
#include "packet/clock.h"
#include "packet/transport_packet.h"

namespace {

// Packets of the file read for the head of one picture: the PID's packets up
// to its first slice, with the other PIDs' packets between them (in a
// multiplex of many programs a video PID may have a packet in five or fewer).
constexpr int32_t kHeadPackets = 128;

int32_t CountWithin(int64_t budget) { return static_cast<int32_t>(std::min<int64_t>(budget, INT32_MAX)); }

}  // namespace

KeyFrameKind KeyFrameAt(const PacketCursor& cursor, int64_t index, int32_t pid, KeyFrameSyntax syntax) {
  const int32_t packetSize = cursor.packetSize;
  if (!cursor.io || !ValidPacketSize(packetSize) || index < 0) return KeyFrameKind::kNone;
  const IoCallbacks& io = *cursor.io;
  int64_t offset = 0;
  if (!io.read || !io.seek || !ByteOffsetOf(cursor, index, &offset) || io.seek(io.handle, offset, kSeekSet) != 0)
    return KeyFrameKind::kNone;

  uint8_t packet[kPacketSize204];
  uint8_t head[kKeyFrameLookBytes];
  size_t have = 0;
  PesHeaderParser parser;
  bool first = true;
  for (int32_t n = 0; n < kHeadPackets; ++n) {
    if (!HoldsTransportPacket(io.read(io.handle, packet, packetSize), packetSize)) break;
    if (PacketPid(packet) != pid) {
      if (first) return KeyFrameKind::kNone;
      continue;
    }
    const bool startsPes = StartsUnit(packet);
    // The packet at `index` begins the PES; the next one that begins a PES ends its head.
    if (startsPes != first) {
      if (first) return KeyFrameKind::kNone;
      break;
    }
    first = false;
    if (!CarriesPayload(packet)) continue;
    const int32_t skip = AdaptationFieldLength(packet);
    const int32_t length = TransportPayloadLength(skip);
    if (length <= 0) continue;
    uint32_t pts = kNoTimestamp, dts = kNoTimestamp;
    int32_t at = 0, payload = 0;
    ParsePesHeader(&parser, true, packet + 4 + skip, length, startsPes, &pts, &dts, &at, &payload);
    if (parser.state == kPesIdle) return KeyFrameKind::kNone;  // no PES of a video stream_id
    if (payload <= 0) continue;
    const size_t take = std::min(static_cast<size_t>(payload), sizeof head - have);
    std::memcpy(head + have, packet + 4 + skip + at, take);
    have += take;
    const KeyFrameVerdict verdict = DetectKeyFrame(syntax, head, have);
    if (verdict.answer != KeyFrameAnswer::kNeedMore) return verdict.kind;
    if (have == sizeof head) break;
  }
  return KeyFrameKind::kNone;
}

bool FindKeyFrameLanding(const PacketCursor& cursor, KeyFrameSyntax syntax, const SettledSeek& settled,
                         KeyFrameLanding* landing) {
  if (syntax == KeyFrameSyntax::kNone || !landing || !CanLookAround(cursor)) return false;
  const int64_t reachPackets = kKeyFrameReachBytes / cursor.packetSize;
  // Every PES start with a PTS counts, B-frames too, whose decode time is their PTS.
  const TimestampScan pesStarts{settled.pid, kMediaVideo, true};
  // A PES start's decode time counted from the settled packet's: the clock's
  // wrap at 2^32 between the two changes nothing.
  auto sinceSettled = [&](int64_t decodeTime) { return WrappedDifference(decodeTime, settled.decodeTime); };
  auto take = [&](int64_t index, int64_t decodeTime) {
    const KeyFrameKind kind = KeyFrameAt(cursor, index, settled.pid, syntax);
    if (kind == KeyFrameKind::kNone) return false;
    *landing = {index, decodeTime, kind};
    return true;
  };

  // Forward over the PES starts from the settled one up to the target: the
  // last key frame among them is the nearest.
  bool found = false;
  int64_t budget = reachPackets;
  if (settled.packets >= 0) budget = std::min(budget, settled.packets - settled.index);
  for (int64_t index = settled.index; budget > 0;) {
    int64_t at = index;
    const int64_t decodeTime = ScanForTimestamp(cursor, pesStarts, &at, CountWithin(budget), ScanDirection::kForward);
    if (decodeTime == -1 || sinceSettled(decodeTime) > settled.ahead) break;
    if (take(at, decodeTime)) found = true;
    budget -= at - index + 1;
    index = at + 1;
  }
  if (found) return true;

  // Back from the settled packet, PES start by PES start, as long as the
  // stream's clock runs back toward the reach: a decode time after the
  // settled one, or one beyond the reach, belongs to another time base (a
  // splice, a join) or lies too far.
  budget = reachPackets;
  for (int64_t index = settled.index - 1; budget > 0 && index >= 0;) {
    int64_t at = index;
    const int64_t decodeTime = ScanForTimestamp(cursor, pesStarts, &at, CountWithin(budget), ScanDirection::kBackward);
    if (decodeTime == -1) return false;
    const int64_t beforeTarget = settled.ahead - sinceSettled(decodeTime);
    if (beforeTarget < settled.ahead || beforeTarget > kKeyFrameReachUnits) return false;
    if (take(at, decodeTime)) return true;
    budget -= index - at + 1;
    index = at - 1;
  }
  return false;
}
