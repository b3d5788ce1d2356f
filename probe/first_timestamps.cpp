// The first-timestamp scan: forward from the first packet until every stream
// has its first timestamp; a reading that the stream's next one does not
// confirm is noise.
#include "probe/first_timestamps.h"

#include "abi/description_queries.h"
#include "abi/stream_walk.h"
#include "demux/pes_header_parser.h"
#include "demux/resync.h"
#include "packet/transport_packet.h"
#include "probe/copy_filter.h"
#include "probe/packet_timestamp.h"
#include "probe/timestamp_confirmation.h"

namespace {

constexpr int32_t kFirstTimestampPacketLimit = 0x8001;

bool EveryStreamHasAReading(const MediaFileDesc& desc, StreamTimings& timings, const TimestampConfirmation& readings) {
  return !FindStream(&desc, [&timings, &readings](const StreamDesc& s) {
    const StreamTiming* timing = timings.Of(s);
    return !((timing && timing->hasFirst) || readings.HasReading(static_cast<uint16_t>(s.pid)));
  });
}

// The timing of the stream of `pid` while it has no first timestamp, else null.
StreamTiming* WithoutFirst(const MediaFileDesc& desc, StreamTimings& timings, uint16_t pid) {
  const StreamDesc* stream = FindStreamByPid(&desc, pid);
  StreamTiming* timing = stream ? timings.Of(*stream) : nullptr;
  return timing && !timing->hasFirst ? timing : nullptr;
}

void TakeFirstTimestamp(StreamTiming& timing, uint32_t ticks) {
  timing.hasFirst = true;
  timing.firstTicks = ticks;
}

}  // namespace

bool ScanFirstTimestamps(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, uint8_t* packet,
                         int32_t packetSize, int64_t startOffset) {
  if (packetSize < kTransportPacketSize) return true;
  io.seek(io.handle, startOffset, kSeekSet);
  TimestampConfirmation readings;
  CopyFilter copies;
  for (int32_t examined = 0; examined < kFirstTimestampPacketLimit; ++examined) {
    const int32_t count = io.read(io.handle, packet, packetSize);
    if (!HoldsTransportPacket(count, packetSize)) break;
    // A lost sync byte is resynchronised as the read path does. One that no
    // packet start follows, so close to the start, means a damaged file; once
    // every stream has given a reading, it only ends the wait for confirmations.
    if (!StayInStep(io, packet, packetSize, count)) {
      if (!EveryStreamHasAReading(desc, timings, readings)) return false;
      break;
    }
    if (copies.IsCopy(io, packet, StartOfPacketJustRead(io, count))) continue;
    const uint16_t pid = PacketPid(packet);
    const StreamDesc* stream = FindStreamByPid(&desc, pid);
    StreamTiming* timing = stream ? timings.Of(*stream) : nullptr;
    if (!timing || timing->hasFirst) continue;
    if (stream->mediaKind != kMediaVideo && stream->mediaKind != kMediaAudio) continue;
    const uint32_t ticks = PacketDecodeTimestamp(packet);
    uint32_t first = 0;
    if (ticks == kNoTimestamp || !readings.Offer(pid, ticks, &first)) continue;
    TakeFirstTimestamp(*timing, first);
    if (timings.Every([](const StreamTiming& t) { return t.hasFirst; })) break;
  }
  // A stream whose readings never agreed keeps the first one it gave.
  readings.TakeUnconfirmed([&desc, &timings](uint16_t pid, uint32_t ticks) {
    if (StreamTiming* timing = WithoutFirst(desc, timings, pid)) TakeFirstTimestamp(*timing, ticks);
  });
  return true;
}
