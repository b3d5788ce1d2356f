// Where the packets of an open file lie: packet index i at byte offset start
// offset + i x packet size, read through the host's callbacks. The one place
// that turns indexes into offsets and back.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/segment_map.h"

struct PacketCursor {
  const IoCallbacks* io = nullptr;
  int32_t packetSize = 0;   // 188, 192 or 204
  int64_t startOffset = 0;  // byte offset of packet index 0
  // A joined file's clock segments, from the probe (null or empty: none);
  // their anchors are looked up as reads and seeks need them.
  SegmentMap* segments = nullptr;
};

// start offset + index x packet size, or false when it does not fit in 64 bits.
inline bool ByteOffsetOf(const PacketCursor& cursor, int64_t index, int64_t* offset) {
  int64_t bytes = 0;
  return !__builtin_mul_overflow(index, static_cast<int64_t>(cursor.packetSize), &bytes) &&
         !__builtin_add_overflow(bytes, static_cast<int64_t>(cursor.startOffset), offset);
}

// The index of the packet that holds byte `position`, truncated toward zero;
// false for a position before the first packet or without a packet size.
inline bool PacketIndexAt(const PacketCursor& cursor, int64_t position, int64_t* index) {
  if (cursor.packetSize <= 0 || position < cursor.startOffset) return false;
  *index = (position - cursor.startOffset) / cursor.packetSize;
  return true;
}

// Whether the cursor can look around the file: read, seek and tell.
inline bool CanLookAround(const PacketCursor& cursor) {
  return cursor.io && cursor.io->read && cursor.io->seek && cursor.io->tell && cursor.packetSize > 0;
}
