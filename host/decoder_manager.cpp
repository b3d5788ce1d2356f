// The stand-in decoder manager: reads codec headers from the elementary-stream
// payload of the packets it is handed, one transport packet at a time, and
// fills the stream's parameter block and bit rate (layout in decoder_manager.h).
// With a state record it keeps a per-stream context behind the record's
// manager word, from the first probing call to the closing call (command 2);
// without one it reads the single packet it has.
#include "host/decoder_manager.h"

#include <cstring>
#include <memory>
#include <new>

#include "abi/host_libraries.h"
#include "host/codecs/reader_for_codec.h"

namespace {

// Every byte of elementary-stream payload lies within the first 188 bytes of a
// packet, whatever the packet size.
constexpr int32_t kTransportPacketBytes = 188;
constexpr size_t kMaxPayload = kTransportPacketBytes - 4;

// What the manager keeps for one stream between calls.
struct StreamContext {
  uint32_t codecCode = 0;
  bool video = false;
  std::unique_ptr<VideoHeaderReader> videoReader;
  std::unique_ptr<AudioHeaderReader> audioReader;
  // The last payload read. A PID listed in two programs hands the same packet
  // over once for each of its streams, with the one record of the PID: the
  // second time it is not read again.
  uint8_t lastPayload[kMaxPayload] = {};
  size_t lastSize = 0;
  int64_t lastPts = -1;
  int64_t lastDts = -1;
  bool haveLast = false;

  bool IsRepeat(const TsPacket& packet, const EsChunk& chunk) const {
    return haveLast && lastPts == packet.pts && lastDts == packet.dts && lastSize == chunk.size &&
           (chunk.size == 0 || std::memcmp(lastPayload, chunk.bytes, chunk.size) == 0);
  }
  void Remember(const TsPacket& packet, const EsChunk& chunk) {
    haveLast = true;
    lastPts = packet.pts;
    lastDts = packet.dts;
    lastSize = chunk.size;
    if (chunk.size != 0) std::memcpy(lastPayload, chunk.bytes, chunk.size);
  }
};

// The manager word holds a pointer: the host is a 32-bit program.
static_assert(sizeof(StreamContext*) == sizeof(uint32_t));

StreamContext* ContextOf(const ProbeStateRecord& state) {
  return reinterpret_cast<StreamContext*>(static_cast<uintptr_t>(state.managerWord));
}

void CloseContext(ProbeStateRecord* state) {
  delete ContextOf(*state);
  state->managerWord = 0;
}

// The packet's elementary-stream payload, within the packet's first 188 bytes.
EsChunk PayloadOf(const TsPacket& packet) {
  EsChunk chunk;
  chunk.timestamp = packet.dts >= 0 ? packet.dts : packet.pts;
  if (packet.data == nullptr) return chunk;
  int32_t start = packet.payloadStart;
  int32_t end = packet.payloadEnd < kTransportPacketBytes ? packet.payloadEnd : kTransportPacketBytes;
  if (start < 4 || start >= end) return chunk;
  chunk.bytes = packet.data + start;
  chunk.size = static_cast<size_t>(end - start);
  chunk.pesStart = (packet.data[1] & 0x40) != 0;  // payload_unit_start_indicator
  return chunk;
}

void StoreU16(void* block, size_t offset, uint16_t value) {
  std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 2);
}
void StoreU32(void* block, size_t offset, uint32_t value) {
  std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 4);
}
void StoreF64(void* block, size_t offset, double value) {
  std::memcpy(static_cast<uint8_t*>(block) + offset, &value, 8);
}

// The words as soon as the header gives the size; the frame rate only once it
// is known and plausible, so that the probe goes on handing packets over
// until it is (a stream whose header states no rate takes it from timestamps).
void WriteVideo(const VideoFacts& facts, void* block, int32_t* bitRate) {
  if (facts.width == 0 || facts.height == 0) return;
  if (block != nullptr) {
    StoreU32(block, kVideoWidthOffset, facts.width);
    StoreU32(block, kVideoHeightOffset, facts.height);
    StoreF64(block, kVideoFrameRateOffset, facts.Complete() ? facts.frameRate : 0.0);
    StoreU16(block, kVideoAspectXOffset, facts.aspectX);
    StoreU16(block, kVideoAspectYOffset, facts.aspectY);
    StoreU32(block, kVideoProfileOffset, facts.profile);
    StoreU32(block, kVideoLevelOffset, facts.level);
    StoreU32(block, kVideoScanOffset, facts.scan);
  }
  if (bitRate != nullptr && facts.bitRate > 0) *bitRate = facts.bitRate;
}

void WriteAudio(const AudioFacts& facts, void* block, int32_t* bitRate) {
  if (!facts.complete) return;
  if (block != nullptr) {
    StoreU32(block, kAudioSampleRateOffset, facts.sampleRate);
    StoreU32(block, kAudioChannelsOffset, facts.channels);
    StoreU32(block, kAudioSampleWordOffset, facts.sampleWord);
    StoreU32(block, kAudioDetailOffset, facts.detail);
  }
  if (bitRate != nullptr) *bitRate = facts.bitRate;
}

StreamContext* NewContext(uint32_t codecCode, bool video) {
  std::unique_ptr<StreamContext> context(new (std::nothrow) StreamContext);
  if (!context) return nullptr;
  context->codecCode = codecCode;
  context->video = video;
  if (video) {
    context->videoReader = MakeVideoReader(codecCode);
    if (!context->videoReader) return nullptr;
  } else {
    context->audioReader = MakeAudioReader(codecCode);
    if (!context->audioReader) return nullptr;
  }
  return context.release();
}

int32_t Probe(bool video, uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state, void* params,
              int32_t* bitRate) {
  // The closing call frees the context, whichever of the two operations makes
  // it and whatever code it carries (a record made on first use holds 0).
  if (state != nullptr && state->command == kProbeCommandClose) {
    CloseContext(state);
    return 0;
  }
  if (!(video ? ReadsVideoCode(codecCode) : ReadsAudioCode(codecCode))) return kProbeRefused;
  if (packet == nullptr) return 0;
  EsChunk chunk = PayloadOf(*packet);

  StreamContext* context = nullptr;
  if (state != nullptr && state->command == kProbeCommandProbe) {
    context = ContextOf(*state);
    if (context == nullptr) {
      context = NewContext(codecCode, video);
      state->managerWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context));
    }
    // A record that changed hands between codecs is left alone.
    if (context != nullptr && (context->codecCode != codecCode || context->video != video)) context = nullptr;
  }
  if (context != nullptr) {
    HeaderReader& reader = video ? static_cast<HeaderReader&>(*context->videoReader) : *context->audioReader;
    if (!context->IsRepeat(*packet, chunk)) {
      reader.Read(chunk);
      context->Remember(*packet, chunk);
    }
    if (video) {
      WriteVideo(context->videoReader->facts, params, bitRate);
    } else {
      WriteAudio(context->audioReader->facts, params, bitRate);
    }
    return 0;
  }

  // No context: this packet is all there is.
  if (video) {
    std::unique_ptr<VideoHeaderReader> reader = MakeVideoReader(codecCode);
    if (!reader) return 0;
    reader->Read(chunk);
    reader->Finish();
    WriteVideo(reader->facts, params, bitRate);
  } else {
    std::unique_ptr<AudioHeaderReader> reader = MakeAudioReader(codecCode);
    if (!reader) return 0;
    reader->Read(chunk);
    reader->Finish();
    WriteAudio(reader->facts, params, bitRate);
  }
  return 0;
}

}  // namespace

TS_HOST_API int32_t TS_CALL ProbeVideoParams(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state,
                                             void* videoParams, int32_t* bitRate, int32_t) {
  try {
    return Probe(true, codecCode, packet, state, videoParams, bitRate);
  } catch (...) {
    return 0;
  }
}

TS_HOST_API int32_t TS_CALL ProbeAudioParams(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state,
                                             void* audioParams, int32_t* bitRate, int32_t) {
  try {
    return Probe(false, codecCode, packet, state, audioParams, bitRate);
  } catch (...) {
    return 0;
  }
}
