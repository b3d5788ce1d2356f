// The first PES payload of DTS streams: a core frame, an extension substream
// alone, or no DTS at all.
#include "probe/dts_payload_check.h"

#include <cstring>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "abi/stream_walk.h"
#include "packet/transport_packet.h"
#include "probe/program_pruning.h"

namespace {

// ETSI TS 102 114: SYNC of a core frame (16-bit big-endian form), and
// SYNCEXTSSH of an extension substream.
constexpr uint8_t kCoreSync[4] = {0x7F, 0xFE, 0x80, 0x01};
constexpr uint8_t kSubstreamSync[4] = {0x64, 0x58, 0x20, 0x25};
constexpr uint8_t kPesStartCode[3] = {0x00, 0x00, 0x01};

bool BeginsWith(const uint8_t* bytes, const uint8_t (&sync)[4]) { return std::memcmp(bytes, sync, 4) == 0; }

void LeaveOut(StreamDesc& stream) {
  stream.streamFlags = (stream.streamFlags & ~(kStreamDtsPending | kStreamNeedsDtsCore)) | kStreamLeftOut;
  stream.probeStatus = kProbeRefused;
}

void Confirm(StreamDesc& stream) { stream.streamFlags &= ~(kStreamDtsPending | kStreamNeedsDtsCore); }

void RemoveFlagged(StreamDesc* streams, int32_t& count) {
  for (int32_t i = 0; streams && i < count;) {
    StreamDesc& stream = streams[i];
    stream.streamFlags &= ~kStreamDtsPending;
    if (stream.streamFlags & (kStreamNeedsDtsCore | kStreamLeftOut)) {
      RemoveStream(streams, count, i);
    } else {
      ++i;
    }
  }
}

}  // namespace

void AwaitFirstDtsPayloads(MediaFileDesc& desc) {
  ForEachStream(desc, [](StreamDesc& stream) {
    if (stream.codecCode == FourCc("DTS ")) stream.streamFlags |= kStreamDtsPending;
  });
}

void JudgeDtsPayload(StreamDesc& stream, const TsPacket& packet) {
  const bool needsCore = (stream.streamFlags & kStreamNeedsDtsCore) != 0;
  const int32_t transportPayload = 4 + AdaptationFieldLength(packet.data);
  if (transportPayload + 3 > kTransportPacketSize) return;
  // Sections where a PES should begin (SCTE-27 subtitles): no DTS at all.
  if (std::memcmp(packet.data + transportPayload, kPesStartCode, sizeof kPesStartCode) != 0) {
    if (needsCore) LeaveOut(stream);
    return;
  }
  if (packet.payloadStart < transportPayload || packet.payloadStart + 4 > packet.payloadEnd) return;
  const uint8_t* payload = packet.data + packet.payloadStart;
  if (BeginsWith(payload, kSubstreamSync)) {
    // An extension substream where the core frame would come first.
    LogFormat(TS_LOG_TEXT("DTS stream on PID %d holds no core (DTS-HD LBR): left out"), stream.pid);
    LeaveOut(stream);
  } else if (needsCore && !BeginsWith(payload, kCoreSync)) {
    LeaveOut(stream);
  } else {
    Confirm(stream);
  }
}

bool AnyStreamNeedsDtsCore(const MediaFileDesc& desc) {
  return FindStream(&desc, [](const StreamDesc& s) { return (s.streamFlags & kStreamNeedsDtsCore) != 0; });
}

bool RemoveStreamsLeftOut(MediaFileDesc& desc) {
  for (int32_t p = 0; desc.programs && p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    RemoveFlagged(program.videoStreams, program.videoCount);
    RemoveFlagged(program.audioStreams, program.audioCount);
  }
  return PruneProgramsWithoutStreams(desc);
}
