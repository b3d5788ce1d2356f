// Forward packet reads that find the packet grid again after a cut.
#include "demux/packet_walk.h"

#include <algorithm>

#include "demux/pes_header_parser.h"
#include "packet/sync_run.h"
#include "packet/transport_packet.h"

namespace {

constexpr int32_t kRealignWindow = 1024;
constexpr int32_t kRealignFollowers = 3;

}  // namespace

bool PacketWalk::Next() {
  if (!ValidPacketSize(packetSize_)) return false;
  for (;;) {
    if (end_ >= 0 && next_ + kTransportPacketSize > end_) return false;
    if (!positioned_) {
      if (io_.seek(io_.handle, next_, kSeekSet) != 0) return false;
      positioned_ = true;
    }
    const int32_t count = io_.read(io_.handle, block_, packetSize_);
    if (!HoldsTransportPacket(count, packetSize_)) return false;
    if (block_[0] == kSyncByte) {
      position_ = next_;
      next_ += packetSize_;
      return true;
    }
    if (!Realign()) return false;
  }
}

// The block at next_ lacks its sync byte. A damaged sync byte on an intact
// grid costs that packet; a grid that moved is found again.
bool PacketWalk::Realign() {
  uint8_t window[kRealignWindow] = {};
  positioned_ = false;
  if (io_.seek(io_.handle, next_, kSeekSet) != 0) return false;
  // A host that reports more bytes than asked for has put no more into the window.
  const int32_t count = std::min(io_.read(io_.handle, window, kRealignWindow), kRealignWindow);
  if (count <= packetSize_) return false;
  int32_t first = 0;
  if (CountSyncRun(window, count, packetSize_, &first) >= kRealignFollowers) {
    next_ += first > 0 ? first : packetSize_;
    return true;
  }
  // No grid in this window: look further on, overlapping so that a run that
  // begins near its end is found whole.
  next_ += kRealignWindow - (kRealignFollowers + 1) * packetSize_;
  return count == kRealignWindow;
}

PacketTimes TimesOfPacket(const uint8_t* packet, int32_t packetSize, int32_t mediaKind) {
  TsPacket record{};
  record.pts = -1;
  record.dts = -1;
  record.mediaKind = mediaKind;
  record.pid = PacketPid(packet);
  record.data = const_cast<uint8_t*>(packet);  // the parse only reads it
  record.payloadEnd = packetSize;
  FillPacketFromPes(&record, AdaptationFieldLength(packet), nullptr);
  return PacketTimes{record.pts, record.dts};
}
