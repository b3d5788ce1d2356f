// One open file: the packet geometry the probe found, the demuxer's own copy of
// the host's IoCallbacks, the description, the read position in packets and
// the reading state that lives between calls.
#pragma once

#include <cstdint>
#include <map>

#include "abi/host_records.h"
#include "demux/packet_cursor.h"
#include "demux/pid_context.h"
#include "demux/read_events.h"
#include "demux/segment_map.h"

struct TsDemuxer {
  int32_t packetSize = 0;     // 188, 192 or 204
  int32_t startOffset = 0;    // byte offset of packet index 0
  int64_t packetCounter = 0;  // index of the next packet to be read
  int32_t seekAllowed = 1;    // 0 when a stream's duration came from the file
  // Bytes of the last 192- or 204-byte unit read that followed its transport
  // packet but were not in the file yet (a recording that grows): read
  // before the next packet.
  int32_t framingOwed = 0;
  // Packet index of the last block after which the resynchronisation moved the
  // reading off the packet grid; -1 when it has not since the reading started
  // afresh.
  int64_t resyncIndex = -1;
  IoCallbacks* io = nullptr;  // own heap copy, set by a successful Open
  MediaFileDesc* description = nullptr;
  // Made from the description when the demuxer takes it: every PID's kind
  // and, for the PIDs of streams, their PES parsers and timestamp tracks.
  PidContextTable pids;
  // Each program's clock segments, from the probe: where a joined file's
  // clock jumps, and where a read from the first packet delivers each part.
  SegmentMap segments;
  // Per video PID sought by time: whether its PES headers carry a PTS alone
  // (no B-frames). A property of the file, kept across seeks.
  std::map<int32_t, bool> videoPtsAlone;
  // Null for a host's demuxer.
  ReadEvents* events = nullptr;
};

// The description becomes the demuxer's, and the PID table is made from it.
void TakeDescription(TsDemuxer& demuxer, MediaFileDesc* description);

// The reading state that lives between calls back to where a read starts
// afresh: every PID's context, no framing bytes owed, on the packet grid.
void ResetReading(TsDemuxer& demuxer);

// Gives back the I/O copy and the description, forgets the read position and
// what the seeks learnt of the PIDs, and resets the reading state.
void Release(TsDemuxer& demuxer);

inline PacketCursor CursorOf(TsDemuxer& demuxer) {
  return PacketCursor{demuxer.io, demuxer.packetSize, demuxer.startOffset, &demuxer.segments};
}
