// Strides whose sync bytes come in runs between short gaps.
#include "probe/gapped_packet_size.h"

#include "packet/packet_runs.h"
#include "packet/transport_packet.h"

namespace {

// Packets carry compressed data, tables and stuffing, in which a sync byte is
// about as common as any other; a window whose runs hold one in 32 bytes or
// more is sync bytes at random, and its runs are chance.
constexpr int32_t kStraySyncRatio = 32;

struct RunCover {
  int32_t first = -1;  // the first run's first byte; -1 when the stride does not qualify
  int32_t covered = 0;
};

// Bytes full of 0x47 (text, say) would show runs of three by chance: a run
// counts only packets whose headers a packet can have (HeaderOfAPacket).
bool PacketStartsAt(const uint8_t* window, int32_t at) { return HeaderOfAPacket(window, kDetectionWindowSize, at); }

// Packets in a row from `at` on, inside the window.
int32_t PacketsInRow(const uint8_t* window, int32_t at, int32_t stride) {
  int32_t count = 0;
  for (int64_t i = at; i < kDetectionWindowSize && PacketStartsAt(window, static_cast<int32_t>(i)); i += stride)
    ++count;
  return count;
}

int32_t CountSyncBytes(const uint8_t* bytes, int32_t count) {
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) found += bytes[i] == kSyncByte;
  return found;
}

bool BeginsRun(const uint8_t* window, int32_t at, int32_t stride) {
  return PacketsInRow(window, at, stride) >= kShortestRun;
}

// A run that the window's end cuts short: every stride position left holds a packet start.
bool BeginsLastRun(const uint8_t* window, int32_t at, int32_t stride) {
  const int32_t run = PacketsInRow(window, at, stride);
  return run > 0 && static_cast<int64_t>(at) + static_cast<int64_t>(run) * stride >= kDetectionWindowSize;
}

RunCover CoverOfRuns(const uint8_t* window, int32_t stride) {
  const int32_t length = kDetectionWindowSize;
  const int32_t longestGap = stride - 1;
  int32_t at = 0;
  while (at < length && !BeginsRun(window, at, stride)) ++at;
  if (at == length) return {};

  RunCover cover;
  cover.first = at;
  int32_t runs = 0;
  int32_t strays = 0;  // sync bytes inside the runs' packets
  for (;;) {
    ++runs;
    const int32_t packets = PacketsInRow(window, at, stride);
    const int32_t end = at + packets * stride < length ? at + packets * stride : length;
    cover.covered += end - at;
    strays += CountSyncBytes(window + at, end - at) - packets;
    if (end >= length) break;
    int32_t next = end + 1;
    while (next < length && next - end <= longestGap && !BeginsRun(window, next, stride) &&
           !BeginsLastRun(window, next, stride))
      ++next;
    if (next - end > longestGap) return {};  // a gap too long, or no run behind it
    if (next >= length) break;               // the window ends in a short gap
    at = next;
  }
  if (runs < 2 || cover.covered * kGappedCoverDenominator < length * kGappedCoverNumerator ||
      strays * kStraySyncRatio > cover.covered)
    return {};
  return cover;
}

}  // namespace

PacketSizeResult DetectGappedPacketSize(const uint8_t* window) {
  PacketSizeResult result;
  int32_t best = 0;
  constexpr int32_t kStrides[] = {kPacketSize188, kPacketSize192, kPacketSize204};
  for (int32_t stride : kStrides) {
    const RunCover cover = CoverOfRuns(window, stride);
    if (cover.first >= 0 && cover.covered > best) {
      best = cover.covered;
      result = {stride, cover.first};
    }
  }
  return result;
}
