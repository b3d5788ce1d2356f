// Explanations for files that yield no description.
#include "tools/ts_pattern.h"

#include <algorithm>
#include <vector>

#include "packet/sync_run.h"
#include "packet/transport_packet.h"
#include "tools/host_file.h"

namespace {

constexpr int64_t kPatSearchPackets = 100000;  // about 19 MB of 188-byte packets

bool HasPatPacket(HostFile& file, const PacketPattern& pattern) {
  // The first 188 bytes of each unit are the transport packet (ISO/IEC 13818-1, 2.4.3.2).
  std::vector<uint8_t> unit(static_cast<size_t>(pattern.packetSize));
  if (file.Seek(pattern.firstSync, 0) != 0) return false;
  for (int64_t i = 0; i < kPatSearchPackets; ++i) {
    if (file.Read(unit.data(), pattern.packetSize) != pattern.packetSize) return false;
    if (unit[0] == kSyncByte && PacketPid(unit.data()) == 0 && StartsUnit(unit.data())) return true;
  }
  return false;
}

}  // namespace

PacketSizeResult DetectedPacketLayout(HostFile& file) {
  std::vector<uint8_t> window(kDetectionWindowSize, 0);
  if (file.Seek(0, 0) != 0) return {};
  int32_t got = file.Read(window.data(), kDetectionWindowSize);
  if (got < kDetectionWindowSize) std::fill(window.begin() + (got > 0 ? got : 0), window.end(), 0);
  return DetectPacketSize(window.data());
}

int32_t DetectedPacketSize(HostFile& file) { return DetectedPacketLayout(file).packetSize; }

PacketPattern FindPacketPattern(const uint8_t* bytes, int32_t length) {
  // The run's first sync byte must lie in the first unit: the pattern starts
  // with the file. A run that starts later has fewer followers, so the
  // smallest start is the only one that can qualify.
  for (int32_t size : kPacketSizes) {
    int32_t start = 0;
    const int32_t followers = CountSyncRun(bytes, length, size, &start);
    if (followers >= kDetectionThreshold && start < size) return {size, start};
  }
  return {};
}

std::string ExplainUndescribedFile(HostFile& file) {
  if (file.Size() == 0) return "the file is empty";
  std::vector<uint8_t> head(kDetectionWindowSize);
  if (file.Seek(0, 0) != 0) return "the file cannot be read";
  int32_t got = file.Read(head.data(), kDetectionWindowSize);
  if (got <= 0) return "the file cannot be read";
  PacketPattern pattern = FindPacketPattern(head.data(), got);
  if (pattern.packetSize == 0) {
    if (got < kDetectionWindowSize && got < (kDetectionThreshold + 1) * 204)
      return "too short to tell: " + std::to_string(got) + " bytes, fewer than the eleven packets needed to find a " +
             "188-, 192- or 204-byte packet pattern";
    return "not a transport stream: no 188-, 192- or 204-byte packet pattern in its first " + std::to_string(got) +
           " bytes";
  }
  std::string framing = std::to_string(pattern.packetSize) + "-byte packets";
  if (!HasPatPacket(file, pattern))
    return "no program found: " + framing + ", but no program association table (PID 0)";
  return "no program with a video or audio stream with timestamps (" + framing + ")";
}
