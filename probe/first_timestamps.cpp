// The first-timestamp scan: forward from the first packet until every stream
// has its first timestamp, kept as a marker in its duration and as its start time.
#include "demux/packet_reader.h"
#include "demux/pes_header_parser.h"
#include "plugin/description_queries.h"
#include "probe/durations.h"
#include "probe/packet_timestamp.h"

namespace {

constexpr int32_t kFirstTimestampPacketLimit = 0x8001;

bool EveryStreamHasFirstTimestamp(const MediaFileDesc& desc) {
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    for (int32_t i = 0; i < program.videoCount; ++i)
      if (!(program.videoStreams[i].duration < 0.0)) return false;
    for (int32_t i = 0; i < program.audioCount; ++i)
      if (!(program.audioStreams[i].duration < 0.0)) return false;
  }
  return true;
}

}  // namespace

bool ScanFirstTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                         int64_t startOffset) {
  if (packetSize < kTransportPacketSize) return true;
  io.seek(io.handle, startOffset, kSeekSet);
  for (int32_t examined = 0; examined < kFirstTimestampPacketLimit; ++examined) {
    if (!HoldsTransportPacket(io.read(io.handle, packet, packetSize), packetSize)) break;
    // So close to the start a lost sync byte means a damaged file.
    if (packet[0] != kSyncByte) return false;
    StreamDesc* stream = FindStreamByPid(&desc, PacketPid(packet));
    if (!stream || stream->duration != 0.0) continue;
    if (stream->mediaKind != kMediaVideo && stream->mediaKind != kMediaAudio) continue;
    const uint32_t ticks = PacketDecodeTimestamp(packet);
    if (ticks == kNoTimestamp) continue;
    stream->duration = FirstTimestampMarker(ticks);
    if (stream->startTime == -1) stream->startTime = TicksToStartTime(ticks);
    if (EveryStreamHasFirstTimestamp(desc)) break;
  }
  return true;
}
