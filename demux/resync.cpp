// The resynchronisation window: read from the bad block's first byte, searched
// for a packet start, and the file placed behind the packet found.
#include "demux/resync.h"

#include <cstring>

#include "packet/packet_runs.h"
#include "packet/transport_packet.h"

namespace {

constexpr int32_t kResyncWindow = 1024;

// The callbacks and size the search needs; without them nothing is read or moved.
bool CanResynchronise(const IoCallbacks& io, int32_t packetSize) {
  return io.read && io.seek && io.tell && packetSize > 0 && packetSize <= kResyncWindow;
}

}  // namespace

bool ResynchroniseAfterBadBlock(const IoCallbacks& io, int32_t packetSize, uint8_t* packet, int64_t* badBlock) {
  if (badBlock) *badBlock = -1;
  if (!CanResynchronise(io, packetSize)) return false;
  uint8_t window[kResyncWindow] = {};
  io.seek(io.handle, -static_cast<int64_t>(packetSize), kSeekCurrent);
  const int64_t windowStart = io.tell(io.handle);
  // A host that cannot tell the position gets no packet from here: seeking to
  // a position made of -1 would take the file back and read the same bytes
  // again, for ever.
  if (windowStart < 0) return false;
  if (badBlock) *badBlock = windowStart;
  int32_t delivered = io.read(io.handle, window, kResyncWindow);  // bytes not delivered stay zero and never match
  if (delivered < 0) delivered = 0;

  const int32_t first = FindResyncStart(window, kResyncWindow, delivered, packetSize);
  if (first < 0 || first + packetSize > kResyncWindow) return false;
  std::memcpy(packet, window + first, static_cast<size_t>(packetSize));
  io.seek(io.handle, windowStart + first + packetSize, kSeekSet);
  return true;
}

bool StayInStep(const IoCallbacks& io, uint8_t* packet, int32_t packetSize, int32_t count) {
  if (packet[0] == kSyncByte) return true;
  if (count != packetSize) return false;
  int64_t badBlock = -1;
  if (ResynchroniseAfterBadBlock(io, packetSize, packet, &badBlock)) return true;
  if (badBlock >= 0) {
    io.seek(io.handle, badBlock + packetSize, kSeekSet);
  } else if (CanResynchronise(io, packetSize)) {
    // The host could not tell where the bad block began, after the file was
    // taken back to it: past it again, so that a scan never reads it twice.
    io.seek(io.handle, packetSize, kSeekCurrent);
  }
  return false;
}
