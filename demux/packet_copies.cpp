// Reading a packet again to compare it with a later one.
#include "demux/packet_copies.h"

#include <cstring>

#include "demux/kept_file_position.h"
#include "packet/transport_packet.h"

// Seeks to the earlier packet and compares its 188 bytes with the caller's; a failed seek or short
// read answers false, just as a differing packet does.
bool SamePacketAt(const IoCallbacks& io, int64_t position, const uint8_t* packet) {
  if (!io.read || !io.seek || !io.tell || position < 0) return false;
  // Taken ahead of the seek, while the file still stands where the caller left it.
  const KeptFilePosition kept(io);
  if (kept.position() < 0 || io.seek(io.handle, position, kSeekSet) != 0) return false;
  uint8_t earlier[kTransportPacketSize];
  if (io.read(io.handle, earlier, kTransportPacketSize) != kTransportPacketSize) return false;
  return std::memcmp(earlier, packet, kTransportPacketSize) == 0;
}
