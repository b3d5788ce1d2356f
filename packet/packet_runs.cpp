// Runs of sync bytes between gaps, for the resynchronisation.
#include "packet/packet_runs.h"

#include "packet/sync_run.h"
#include "packet/transport_packet.h"

namespace {

// Followers that confirm a packet start, in CountSyncRun's sense.
constexpr int32_t kResyncFollowers = 3;
// Whole packets that the end of the file may close a run with.
constexpr int32_t kShortestRunAtTheEnd = 2;

}  // namespace

int32_t SyncBytesInRow(const uint8_t* window, int32_t length, int32_t stride, int32_t at) {
  if (!window || stride <= 0 || at < 0) return 0;
  int32_t count = 0;
  for (int64_t i = at; i < length && window[i] == kSyncByte; i += stride) ++count;
  return count;
}

int32_t FindResyncStart(const uint8_t* window, int32_t length, int32_t delivered, int32_t stride) {
  int32_t first = 0;
  if (CountSyncRun(window, length, stride, &first) >= kResyncFollowers) return first;
  if (delivered > length) delivered = length;
  const bool fileEnds = delivered < length;
  for (int32_t at = 0; at < delivered; ++at) {
    if (window[at] != kSyncByte) continue;
    const int32_t run = SyncBytesInRow(window, delivered, stride, at);
    const int64_t last = static_cast<int64_t>(at) + static_cast<int64_t>(run - 1) * stride;
    if (last + stride < delivered) {
      // A byte of the file that is not a sync byte ends the run: a gap.
      if (run >= kShortestRun) return at;
    } else if (fileEnds) {
      // The file ends inside the run's last unit: its whole packets count.
      const int32_t whole = last + kTransportPacketSize <= delivered ? run : run - 1;
      if (whole >= kShortestRunAtTheEnd) return at;
      // A lone last packet behind a short gap (the last datagram of an RTP
      // dump may hold one) that ends the file exactly.
      if (whole == 1 && at < stride && delivered - at <= stride && HeaderOfAPacket(window, delivered, at)) return at;
    }
  }
  return -1;
}

int32_t FindPacketBeforeGap(const uint8_t* window, int32_t stride) {
  if (!window || stride <= 0) return -1;
  const int32_t length = BytesBelowGap(stride);
  for (int32_t gap = 1; gap < stride; ++gap) {
    const int32_t at = length - stride - gap;
    bool run = true;
    for (int32_t k = 0; k < kShortestRun && run; ++k) run = window[at - k * stride] == kSyncByte;
    if (run) return at;
  }
  return -1;
}

bool HeaderOfAPacket(const uint8_t* window, int32_t length, int32_t at) {
  if (!window || at < 0 || at >= length || window[at] != kSyncByte) return false;
  if (at + 1 < length && (window[at + 1] & 0x80)) return false;
  return at + 3 >= length || (window[at + 3] & 0x30) != 0;
}
