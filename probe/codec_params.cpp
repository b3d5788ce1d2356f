// The codec parameter pass: hands the first packets of every stream, parsed
// for their PES header, to the decoder manager until every stream is settled
// or 32769 packets have been examined, then closes every state record. On the
// way it judges DTS streams by their first PES payload (dts_payload_check.h).
#include "probe/codec_params.h"

#include <memory>

#include "abi/description_queries.h"
#include "demux/pes_header_parser.h"
#include "demux/pid_context.h"
#include "demux/resync.h"
#include "packet/transport_packet.h"
#include "probe/copy_filter.h"
#include "probe/dts_payload_check.h"

namespace {

constexpr int32_t kCodecPassPacketLimit = 0x8001;

bool IsVideoStateCode(uint32_t code) {
  return code == FourCc("VC1 ") || code == FourCc("TVC1") || code == FourCc("H264") || code == FourCc("T264");
}

bool IsAudioStateCode(uint32_t code) {
  return code == FourCc("TAAC") || code == FourCc("MP1A") || code == FourCc("MP2A");
}

bool IsSeedingCode(uint32_t code) { return IsVideoStateCode(code) || code == FourCc("TAAC"); }

// Only video streams are seeded: an audio stream's record is made on first
// use, with codec code 0, unless a video stream of the same PID seeded one.
void SeedStateRecords(const MediaFileDesc& desc, ProbeStateMap& states) {
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    for (int32_t i = 0; i < program.videoCount; ++i) {
      const StreamDesc& stream = program.videoStreams[i];
      if (IsSeedingCode(stream.codecCode))
        states[static_cast<uint32_t>(stream.pid)] = ProbeStateRecord{0, 0, stream.codecCode};
    }
  }
}

StreamDesc* FirstStreamWithPid(StreamDesc* streams, int32_t count, int32_t pid) {
  for (int32_t i = 0; i < count; ++i)
    if (streams[i].pid == pid) return &streams[i];
  return nullptr;
}

// One packet on its way to the manager: parsed once, by its own PID's parser,
// for the first stream that wants it, and handed as it is to every other one.
struct ProbedPacket {
  TsPacket record;
  PesHeaderParser* parser;
  bool parsed;
};

void ParseOnce(ProbedPacket& packet) {
  if (packet.parsed) return;
  FillPacketFromPes(&packet.record, AdaptationFieldLength(&packet.record), packet.parser);
  packet.parsed = true;
}

// One probing call for one stream, when the stream still wants packets.
void ProbeStream(const DecoderManagerCalls& manager, bool video, StreamDesc& stream, ProbedPacket& packet,
                 ProbeStateMap& states) {
  if (stream.probeStatus != 0 || StreamParamsKnown(stream)) return;
  ParseOnce(packet);
  TsPacket& record = packet.record;
  ProbeStateRecord* state = nullptr;
  if (video ? IsVideoStateCode(stream.codecCode) : IsAudioStateCode(stream.codecCode)) {
    state = &states[static_cast<uint32_t>(stream.pid)];
    state->command = kProbeCommandProbe;
  }
  const int32_t result =
      video ? manager.probeVideo(stream.codecCode, &record, state, stream.videoParams, &stream.bitRate, 0)
            : manager.probeAudio(stream.codecCode, &record, state, stream.audioParams, &stream.bitRate, 0);
  if (result == kProbeRefused) stream.probeStatus = kProbeRefused;
}

void CloseStateRecords(const DecoderManagerCalls& manager, ProbeStateMap& states) {
  for (auto& entry : states) {
    ProbeStateRecord& state = entry.second;
    state.command = kProbeCommandClose;
    if (IsVideoStateCode(state.codecCode))
      manager.probeVideo(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
    else
      manager.probeAudio(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
  }
}

}  // namespace

void ProbeCodecParams(const DecoderManagerCalls& manager, MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet,
                      int32_t packetSize, int64_t startOffset, ProbeStateMap& states) {
  io.seek(io.handle, startOffset, kSeekSet);
  SeedStateRecords(desc, states);
  AwaitFirstDtsPayloads(desc);
  // Every PID follows its own PES sequence, with a parser of its own.
  std::unique_ptr<PidContextTable> pids(new PidContextTable);
  BuildPidContexts(*pids, &desc);

  CopyFilter copies;
  int32_t examined = 0;
  while (packetSize >= kTransportPacketSize && examined < kCodecPassPacketLimit) {
    const int32_t count = io.read(io.handle, packet, packetSize);
    if (!HoldsTransportPacket(count, packetSize)) break;
    ++examined;
    // A block without its sync byte that no packet start follows is passed over.
    if (!StayInStep(io, packet, packetSize, count)) continue;
    if (copies.IsCopy(io, packet, StartOfPacketJustRead(io, count))) continue;
    ProbedPacket probed{};
    TsPacket& record = probed.record;
    record.pid = PacketPid(packet);
    record.data = packet;
    record.payloadEnd = packetSize;
    probed.parser = &ContextOf(*pids, static_cast<uint16_t>(record.pid)).pes;
    // The record is not rebuilt between programs: a PID that two programs
    // list reaches the manager once for each, with the packet parsed once.
    for (int32_t p = 0; p < desc.programCount; ++p) {
      ProgramDesc& program = desc.programs[p];
      if (StreamDesc* video = FirstStreamWithPid(program.videoStreams, program.videoCount, record.pid)) {
        record.mediaKind = kMediaVideo;
        ProbeStream(manager, true, *video, probed, states);
      }
      if (StreamDesc* audio = FirstStreamWithPid(program.audioStreams, program.audioCount, record.pid)) {
        record.mediaKind = kMediaAudio;
        if (WaitsForDtsPayload(*audio) && StartsUnit(packet)) {
          ParseOnce(probed);
          JudgeDtsPayload(*audio, record);
        }
        ProbeStream(manager, false, *audio, probed, states);
      }
    }
    if (DescriptionSettled(desc) && !AnyStreamNeedsDtsCore(desc)) break;
  }
  CloseStateRecords(manager, states);
}

void ProbeCodecParams(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                      int64_t startOffset, ProbeStateMap& states) {
  ProbeCodecParams(DecoderManagerCalls{ProbeVideoParams, ProbeAudioParams}, desc, io, packet, packetSize, startOffset,
                   states);
}
