// What a read of one packet-size block holds.
#pragma once

#include <cstdint>

// Whether a read of `count` bytes holds a whole transport packet: a full
// block, or, at the end of a file of 192- or 204-byte units, a last block cut
// short after its 188 bytes (the last packet of a 192-byte file is never
// followed by the prefix that completes its block).
inline bool HoldsTransportPacket(int32_t count, int32_t packetSize) {
  return count == packetSize || (count >= 188 && count < packetSize);
}
