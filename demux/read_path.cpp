// The raw packet reader's cold paths: the resynchronisation, when a block
// does not begin with the sync byte, and the reads that come short at the
// end of a file that may still grow.
#include <cstring>

#include "demux/read_path.h"
#include "demux/resync.h"

bool Resynchronise(TsDemuxer& demuxer, TsPacket* packet) {
  return ResynchroniseAfterBadBlock(*demuxer.io, demuxer.packetSize, packet->data, nullptr);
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
