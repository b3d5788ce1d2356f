// Packet-size detection: the stride whose sync bytes recur through the window.
#include "probe/packet_size.h"

#include "packet/sync_run.h"
#include "probe/gapped_packet_size.h"

// Counts the sync run of each stride over the same window, and the longest run that reaches the
// threshold decides.
PacketSizeResult DetectPacketSize(const uint8_t* window) {
  int32_t j188 = 0, j192 = 0, j204 = 0;
  const int32_t c188 = CountSyncRun(window, kDetectionWindowSize, kPacketSize188, &j188);
  const int32_t c192 = CountSyncRun(window, kDetectionWindowSize, kPacketSize192, &j192);
  const int32_t c204 = CountSyncRun(window, kDetectionWindowSize, kPacketSize204, &j204);

  PacketSizeResult result;
  // Later strides replace an earlier one only with a strictly longer run: with counts 12, 12 and
  // 11 the result stays 188, with 12, 12 and 13 it becomes 204.
  if (c188 >= kDetectionThreshold) result = {kPacketSize188, j188};
  if (c192 >= kDetectionThreshold && c192 > c188) result = {kPacketSize192, j192};
  if (c204 >= kDetectionThreshold && c204 > c188 && c204 > c192) result = {kPacketSize204, j204};
  if (result.packetSize == 0) result = DetectGappedPacketSize(window);
  return result;
}
