// The raw packet reader's cold paths: the resynchronisation, when a block
// does not begin with the sync byte, and the reads that come short at the
// end of a file that may still grow.
#include <cstring>

#include "demux/read_path.h"
#include "packet/sync_run.h"

namespace {

constexpr int32_t kResyncWindow = 1024;
constexpr int32_t kResyncFollowers = 3;  // sync bytes that must follow the packet found

}  // namespace

// The block just read does not begin with 0x47: look for a packet start in the
// 1024 bytes from the bad block's first byte on that at least three more sync
// bytes confirm, take that packet and position the file right after it. On
// failure the file stays where the window read left it.
bool Resynchronise(TsDemuxer& demuxer, TsPacket* packet) {
  const IoCallbacks& io = *demuxer.io;
  if (!io.seek || !io.tell) return false;
  uint8_t window[kResyncWindow] = {};
  io.seek(io.handle, -static_cast<int64_t>(demuxer.packetSize), kSeekCurrent);
  const int64_t windowStart = io.tell(io.handle);
  // A host that cannot tell the position gets no packet from here: seeking to
  // a position made of -1 would take the file back and read the same bytes
  // again, for ever.
  if (windowStart < 0) return false;
  io.read(io.handle, window, kResyncWindow);  // bytes not delivered stay zero and never match

  int32_t first = 0;
  if (CountSyncRun(window, kResyncWindow, demuxer.packetSize, &first) < kResyncFollowers) return false;
  std::memcpy(packet->data, window + first, static_cast<size_t>(demuxer.packetSize));
  io.seek(io.handle, windowStart + first + demuxer.packetSize, kSeekSet);
  return true;
}

bool TakeShortBlock(TsDemuxer& demuxer, const uint8_t* data, int32_t count) {
  const int32_t packetSize = demuxer.packetSize;
  // A whole transport packet: taken, with the rest of its unit owed. A block
  // cut short is not searched for a sync byte.
  if (HoldsTransportPacket(count, packetSize) && data[0] == kSyncByte) {
    demuxer.framingOwed = packetSize - count;
    return true;
  }
  // Part of a packet: never move past a packet that was not delivered.
  const IoCallbacks& io = *demuxer.io;
  if (count > 0 && count < packetSize && io.seek) io.seek(io.handle, -static_cast<int64_t>(count), kSeekCurrent);
  return false;
}

bool TakeOwedFraming(TsDemuxer& demuxer, TsPacket* packet) {
  const IoCallbacks& io = *demuxer.io;
  uint8_t framing[kMaxFramingBytes];
  const int32_t owed = demuxer.framingOwed < kMaxFramingBytes ? demuxer.framingOwed : kMaxFramingBytes;
  const int32_t count = io.read(io.handle, framing, owed);
  packet->payloadEnd = count;
  if (count > 0) demuxer.framingOwed = count < owed ? owed - count : 0;
  return demuxer.framingOwed == 0;
}
