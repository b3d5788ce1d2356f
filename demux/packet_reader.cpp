// The raw packet reader: one packet-size block at a time into the host's
// buffer, the PID filter of mode 1, and the resynchronisation when a block
// does not begin with the sync byte.
#include "demux/packet_reader.h"

#include <cstring>

#include "demux/pes_header_parser.h"
#include "plugin/description_queries.h"
#include "plugin/ts_demuxer.h"
#include "probe/sync_run.h"

namespace {

constexpr int32_t kResyncWindow = 1024;
constexpr int32_t kResyncFollowers = 3;  // sync bytes that must follow the packet found
constexpr int32_t kMaxPid = 0x1FFF;

bool ValidPacketSize(int32_t size) { return size == 188 || size == 192 || size == 204; }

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

}  // namespace

int32_t ReadRawPacket(TsDemuxer& demuxer, TsPacket* packet, int32_t mode) {
  if (!demuxer.io || !packet || !packet->data) return 0;
  const IoCallbacks& io = *demuxer.io;
  const int32_t packetSize = demuxer.packetSize;
  if (!io.read || !ValidPacketSize(packetSize)) return 0;
  const MediaFileDesc* const description = demuxer.description;
  const int8_t* const pidEntries = PidEntriesFor(demuxer.pidKinds, description);

  // Mode 1 looks the wanted PID up once per call: its stream's kind is the
  // kind of every packet the call can deliver.
  int32_t wantedPid = -1;
  int32_t wantedKind = 0;
  if (mode == kReadOnePid) {
    wantedPid = packet->pid;
    if (wantedPid < 0 || wantedPid > kMaxPid) return 0;
    const PidFacts wanted = PidFactsOf(pidEntries, description, static_cast<uint16_t>(wantedPid));
    if (!wanted.hasStream) return 0;
    wantedKind = wanted.mediaKind;
  }

  // Nothing in the loop changes the callbacks: read them once.
  const IoReadFn read = io.read;
  void* const handle = io.handle;
  uint8_t* const data = packet->data;
  for (;;) {
    const int32_t count = read(handle, data, packetSize);
    packet->payloadEnd = count;
    if (!HoldsTransportPacket(count, packetSize)) return 0;
    // The counter counts a bad block too; it does not follow the byte shift.
    ++demuxer.packetCounter;
    if (data[0] != kSyncByte) {
      // A block cut short by the end of the file is not searched.
      if (count != packetSize || !Resynchronise(demuxer, packet)) return 0;
    }
    const uint16_t pid = PacketPid(data);
    int32_t mediaKind = wantedKind;
    if (wantedPid >= 0) {
      if (pid != wantedPid) continue;
    } else {
      mediaKind = PidFactsOf(pidEntries, description, pid).mediaKind;
    }

    packet->pid = pid;
    packet->mediaKind = mediaKind;
    // Measured against the 188 bytes of the transport packet, so that a packet
    // is delivered or passed over alike in every framing.
    const int32_t skip = AdaptationFieldLength(data);
    if (skip + 4 >= kTransportPacketSize) continue;
    if (!(data[3] & 0x10)) continue;  // adaptation_field_control: no payload

    FillPacketFromPes(packet, skip, &demuxer.pesParser, packetSize);
    return 1;
  }
}
