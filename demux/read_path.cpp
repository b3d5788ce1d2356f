// The raw packet reader's cold paths: the resynchronisation, when a block
// does not begin with the sync byte, and the reads that come short at the
// end of a file that may still grow.
#include "demux/read_path.h"
#include "demux/packet_copies.h"
#include "demux/resync.h"

namespace {

// Whether the packet just read, `data`, has the bytes of the PID's previous
// packet with payload, which is read again for it. Where the blocks read
// since then do not lie on one grid (a resynchronisation moved the reading
// in between), or the host cannot tell the position, the question stays open
// and the packet counts as new.
bool RepeatsPreviousPacket(TsDemuxer& demuxer, const uint8_t* data, uint16_t pid) {
  const IoCallbacks& io = *demuxer.io;
  if (!io.tell) return false;
  const int64_t current = demuxer.packetCounter - 1;
  const uint32_t packetsBack = static_cast<uint32_t>(current) - demuxer.pids.entries[pid].lastPayloadIndex;
  const int64_t previous = current - packetsBack;
  if (demuxer.resyncIndex > previous && demuxer.resyncIndex <= current) return false;
  const int64_t position = io.tell(io.handle);
  if (position < 0) return false;
  // The file stands after the current block, or, for a last block taken
  // short, its framing bytes short of that.
  const int64_t currentStart = position + demuxer.framingOwed - demuxer.packetSize;
  const int64_t previousStart = currentStart - static_cast<int64_t>(packetsBack) * demuxer.packetSize;
  return previousStart >= demuxer.startOffset && SamePacketAt(io, previousStart, data);
}

}  // namespace

bool Resynchronise(TsDemuxer& demuxer, TsPacket* packet) {
  const IoCallbacks& io = *demuxer.io;
  int64_t badBlock = -1;
  const bool found = ResynchroniseAfterBadBlock(io, demuxer.packetSize, packet->data, &badBlock);
  if (found) demuxer.resyncIndex = demuxer.packetCounter - 1;
  if (demuxer.events) {
    // The file stands right after the packet found, this far into the window
    // that begins with the bad block.
    const int64_t skipped = found && badBlock >= 0 ? io.tell(io.handle) - demuxer.packetSize - badBlock : -1;
    demuxer.events->SyncLost(static_cast<int32_t>(skipped));
  }
  return found;
}

bool TakeCounterStep(TsDemuxer& demuxer, const uint8_t* data, uint16_t pid) {
  CounterExpectation& expected = demuxer.pids.entries[pid].expectedCounter;
  const CounterExpectation expectedBefore = expected;
  const CounterStep step = StepCounter(expected, data, pid);
  ReadEvents* const events = demuxer.events;
  if (step == CounterStep::kNoPayload) return false;
  if (step == CounterStep::kRepeat) {
    if (RepeatsPreviousPacket(demuxer, data, pid)) {
      if (events) events->DuplicateDropped(pid);
      return false;
    }
    if (events) events->ContinuityBroken(pid, -1);
  } else if (step == CounterStep::kGap) {
    if (events) events->ContinuityBroken(pid, PacketsLostAtGap(expectedBefore, data));
  }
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
