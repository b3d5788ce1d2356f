// Reading one PID's raw timestamps from the file.
#include "tools/raw_timestamps.h"

#include <cstring>

#include "packet/sync_run.h"
#include "packet/transport_packet.h"

namespace {

// The plug-in reader's resynchronisation: a packet start in the 1024 bytes
// from the bad block on, confirmed by three more sync bytes.
constexpr int32_t kResyncWindow = 1024;
constexpr int32_t kResyncFollowers = 3;

}  // namespace

RawTimestampScan::RawTimestampScan(const IoCallbacks& io, int32_t packetSize, int64_t startOffset, int32_t pid,
                                   int32_t mediaKind)
    : io_(io), packetSize_(packetSize), pid_(pid), mediaKind_(mediaKind), position_(startOffset) {
  // Step reads on from where the file stands, so nothing else may move this handle between two
  // Steps.
  io_.seek(io_.handle, position_, kSeekSet);
}

bool RawTimestampScan::Step() {
  index_ = timestamp_ = -1;
  if (!ValidPacketSize(packetSize_)) return false;
  if (io_.read(io_.handle, block_, packetSize_) != packetSize_) return false;
  // Counts every full block, whatever its PID. A block replaced by Resynchronise still counts
  // once, so after a lost sync the index is no longer the offset divided by the packet size.
  const int64_t index = counter_++;
  position_ += packetSize_;
  if (block_[0] != kSyncByte && !Resynchronise()) return false;
  if (PacketPid(block_) != pid_) return true;
  const int32_t skip = AdaptationFieldLength(block_);
  // An adaptation field that fills the packet leaves no PES bytes: a skip of 184 plus the 4-byte
  // header already reaches 188.
  if (skip + kTransportHeaderSize >= kTransportPacketSize || !CarriesPayload(block_)) return true;
  TsPacket packet{};
  packet.data = block_;
  packet.mediaKind = mediaKind_;
  packet.pid = pid_;
  packet.payloadEnd = packetSize_;
  FillPacketFromPes(&packet, skip, &parser_);
  const int64_t timestamp = packet.dts != -1 ? packet.dts : packet.pts;
  if (timestamp == -1) return true;
  index_ = index;
  timestamp_ = timestamp;
  return true;
}

bool RawTimestampScan::Resynchronise() {
  // Zeroed because the read may come up short near the end of the file; the unread rest then holds
  // no sync bytes.
  uint8_t window[kResyncWindow] = {};
  // Step has already moved position_ past the bad block, so the search goes back by one packet to
  // begin at that block.
  const int64_t windowStart = position_ - packetSize_;
  io_.seek(io_.handle, windowStart, kSeekSet);
  io_.read(io_.handle, window, kResyncWindow);
  int32_t first = 0;
  if (CountSyncRun(window, kResyncWindow, packetSize_, &first) < kResyncFollowers) return false;
  std::memcpy(block_, window + first, static_cast<size_t>(packetSize_));
  // For a bad 188-byte block at 1880 and a start found 10 bytes in, the next read begins at 1880 +
  // 10 + 188 = 2078.
  position_ = windowStart + first + packetSize_;
  io_.seek(io_.handle, position_, kSeekSet);
  return true;
}
