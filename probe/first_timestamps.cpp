// The first-timestamp scan: forward from the first packet until every stream
// has its first timestamp, kept as a marker in its duration and as its start
// time; a reading that the stream's next one does not confirm is noise.
#include "probe/first_timestamps.h"

#include "abi/description_queries.h"
#include "abi/stream_walk.h"
#include "demux/pes_header_parser.h"
#include "packet/transport_packet.h"
#include "probe/packet_timestamp.h"
#include "probe/timestamp_confirmation.h"

namespace {

constexpr int32_t kFirstTimestampPacketLimit = 0x8001;

bool EveryStreamHasFirstTimestamp(const MediaFileDesc& desc) {
  return !FindStream(&desc, [](const StreamDesc& s) { return !(s.duration < 0.0); });
}

bool EveryStreamHasAReading(const MediaFileDesc& desc, const TimestampConfirmation& readings) {
  return !FindStream(&desc, [&readings](const StreamDesc& s) {
    return !(s.duration < 0.0 || readings.HasReading(static_cast<uint16_t>(s.pid)));
  });
}

void TakeFirstTimestamp(StreamDesc& stream, uint32_t ticks) {
  stream.duration = FirstTimestampMarker(ticks);
  if (stream.startTime == -1) stream.startTime = TicksToStartTime(ticks);
}

}  // namespace

bool ScanFirstTimestamps(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                         int64_t startOffset) {
  if (packetSize < kTransportPacketSize) return true;
  io.seek(io.handle, startOffset, kSeekSet);
  TimestampConfirmation readings;
  for (int32_t examined = 0; examined < kFirstTimestampPacketLimit; ++examined) {
    if (!HoldsTransportPacket(io.read(io.handle, packet, packetSize), packetSize)) break;
    // So close to the start a lost sync byte means a damaged file; once every
    // stream has given a reading, it only ends the wait for confirmations.
    if (packet[0] != kSyncByte) {
      if (!EveryStreamHasAReading(desc, readings)) return false;
      break;
    }
    const uint16_t pid = PacketPid(packet);
    StreamDesc* stream = FindStreamByPid(&desc, pid);
    if (!stream || stream->duration != 0.0) continue;
    if (stream->mediaKind != kMediaVideo && stream->mediaKind != kMediaAudio) continue;
    const uint32_t ticks = PacketDecodeTimestamp(packet);
    uint32_t first = 0;
    if (ticks == kNoTimestamp || !readings.Offer(pid, ticks, &first)) continue;
    TakeFirstTimestamp(*stream, first);
    if (EveryStreamHasFirstTimestamp(desc)) break;
  }
  // A stream whose readings never agreed keeps the first one it gave.
  readings.TakeUnconfirmed([&desc](uint16_t pid, uint32_t ticks) {
    StreamDesc* stream = FindStreamByPid(&desc, pid);
    if (stream && stream->duration == 0.0) TakeFirstTimestamp(*stream, ticks);
  });
  return true;
}
