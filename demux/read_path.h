// The read path that every packet of ReadPacket takes: the raw reader (one
// packet-size block at a time into the host's buffer, the PID filter of mode
// 1, the resynchronisation when a block does not begin with the sync byte),
// then the timestamp tracks. Inline, so that a packet costs the host one call
// into the plug-in and the plug-in one call back into the host: each further
// call in the chain would add a tenth to the cost of the host's own read.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/pes_header_parser.h"
#include "demux/pid_context.h"
#include "demux/read_events.h"
#include "demux/timestamp_track.h"
#include "demux/ts_demuxer.h"
#include "packet/continuity_counter.h"
#include "packet/transport_packet.h"

#if defined(__GNUC__)
#define TS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TS_ALWAYS_INLINE inline
#endif

// The block just read does not begin with 0x47: look for a packet start in the
// 1024 bytes from the bad block's first byte on (ResynchroniseAfterBadBlock),
// take that packet and position the file right after it. On failure the file
// stays where the window read left it.
bool Resynchronise(TsDemuxer& demuxer, TsPacket* packet);

// A read that came short at the current end of the file, which may be a
// recording that still grows. A block that holds a whole transport packet
// (the 188 bytes of a 192- or 204-byte unit whose framing bytes are not yet
// written) is taken, and the rest of its unit is owed; anything shorter is
// given back, so that the file stands where the packet begins and a later
// call reads it whole. False when there is no packet to take.
bool TakeShortBlock(TsDemuxer& demuxer, const uint8_t* data, int32_t count);

// Reads the framing bytes owed by the last unit taken short, the count of the
// read into packet->payloadEnd. False while the file does not hold them yet.
bool TakeOwedFraming(TsDemuxer& demuxer, TsPacket* packet);

// The packet just read, of a PID other than the null PID, is not the next one
// with payload that its PID's continuity_counter expects: its counter step is
// taken. False when it is to be passed over: a packet without payload, or a
// copy of the PID's previous packet.
bool TakeCounterStep(TsDemuxer& demuxer, const uint8_t* data, uint16_t pid);

// Whether the demuxer's watcher hears of every block read (PacketRead), which
// only a health check of the file asks for: a host's demuxer pays nothing
// for it. The other events are rare and go to a watcher whenever one is set.
enum class BlockWatch { kOff, kOn };

// One packet with payload into packet->data: of the PID in packet->pid (mode 1)
// or of any PID (any other mode). 1 when delivered, 0 otherwise.
template <BlockWatch kWatch = BlockWatch::kOff>
TS_ALWAYS_INLINE int32_t ReadRawPacket(TsDemuxer& demuxer, TsPacket* packet, int32_t mode) {
  if (!demuxer.io || !packet || !packet->data) return 0;
  const IoCallbacks& io = *demuxer.io;
  const int32_t packetSize = demuxer.packetSize;
  if (!io.read || !ValidPacketSize(packetSize)) return 0;
  PidEntry* const pidEntries = demuxer.pids.entries;
  PidContext* const contexts = demuxer.pids.contexts.data();

  // Mode 1 looks the wanted PID up once per call: its stream's kind and its
  // parser serve every packet the call can deliver.
  int32_t wantedPid = -1;
  int32_t wantedKind = 0;
  int32_t wantedContext = 0;
  if (mode == kReadOnePid) {
    wantedPid = packet->pid;
    if (wantedPid < 0 || wantedPid >= kPidCount) return 0;
    const PidEntry wanted = pidEntries[wantedPid];
    if (!wanted.hasStream()) return 0;
    wantedKind = wanted.mediaKind;
    wantedContext = wanted.context;
  }

  // Nothing in the loop changes the callbacks: read them once.
  const IoReadFn read = io.read;
  void* const handle = io.handle;
  uint8_t* const data = packet->data;
  for (;;) {
    if (demuxer.framingOwed != 0 && !TakeOwedFraming(demuxer, packet)) return 0;
    const int32_t count = read(handle, data, packetSize);
    packet->payloadEnd = count;
    if (count != packetSize && !TakeShortBlock(demuxer, data, count)) return 0;
    // The counter counts a bad block too; it does not follow the byte shift.
    ++demuxer.packetCounter;
    if (data[0] != kSyncByte && !Resynchronise(demuxer, packet)) return 0;
    if constexpr (kWatch == BlockWatch::kOn) {
      if (demuxer.events) demuxer.events->PacketRead(data);
    }
    const uint16_t pid = PacketPid(data);
    int32_t mediaKind = wantedKind;
    int32_t context = wantedContext;
    if (wantedPid >= 0) {
      if (pid != wantedPid) continue;
    } else {
      const PidEntry entry = pidEntries[pid];
      mediaKind = entry.mediaKind;
      context = entry.context;
    }

    packet->pid = pid;
    packet->mediaKind = mediaKind;
    // Nearly every packet carries a payload and its PID's next counter.
    PidEntry& entry = pidEntries[pid];
    if (InOrder(entry.expectedCounter, data)) {
      entry.expectedCounter = NextExpected(entry.expectedCounter);
    } else if (pid == kNullPid ? !CarriesPayload(data) : !TakeCounterStep(demuxer, data, pid)) {
      continue;
    }
    entry.lastPayloadIndex = static_cast<uint32_t>(demuxer.packetCounter - 1);
    // Measured against the 188 bytes of the transport packet, so that a packet
    // is delivered or passed over alike in every framing.
    const int32_t skip = AdaptationFieldLength(data);
    if (skip + kTransportHeaderSize >= kTransportPacketSize) continue;

    // Each PID follows its own PES: a continuation packet is read with the
    // state its own PID left, whatever other PIDs came in between.
    FillPacketFromPes(packet, skip, &contexts[context].pes);
    return 1;
  }
}

// The read path: the raw reader, then timestamp correction. 1 when a packet was
// delivered. Packets without a timestamp (nearly all) never reach the tracks.
template <BlockWatch kWatch = BlockWatch::kOff>
TS_ALWAYS_INLINE int32_t ReadNextPacket(TsDemuxer& demuxer, TsPacket* packet, int32_t mode) {
  if (!ReadRawPacket<kWatch>(demuxer, packet, mode)) return 0;
  if (packet->dts == -1 && packet->pts == -1) return 1;
  // Only the PIDs of streams are parsed, so the packet's PID has a context.
  const uint16_t pid = static_cast<uint16_t>(packet->pid);
  TimestampTrack& track = ContextOf(demuxer.pids, pid).track;
  const TimestampStep step = FollowTimestampTrack(track, packet, CursorOf(demuxer), demuxer.description);
  if (step != TimestampStep::kInStep && demuxer.events) demuxer.events->TimestampJumped(pid, step);
  return 1;
}
