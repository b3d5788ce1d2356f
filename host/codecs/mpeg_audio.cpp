// MPEG audio frame header, 32 bits: syncword(11) ID(2: 0 MPEG-2.5, 2 MPEG-2,
// 3 MPEG-1) layer(2: 3 I, 2 II, 1 III) protection_bit bitrate_index(4)
// sampling_frequency(2) padding_bit private_bit mode(2: 3 single channel) ...
// Free-format frames (bitrate_index 0) have no length in their header and are
// not read.
#include "host/codecs/audio_syntaxes.h"

#include "host/codecs/bit_reader.h"

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate_index].
constexpr uint16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for MPEG-2, quartered for 2.5

class MpegAudio final : public FrameSyntax {
 public:
  size_t HeaderBytes() const override { return 4; }
  bool CanBegin(const uint8_t* head, size_t count) const override {
    return head[0] == 0xFF && (count < 2 || (head[1] & 0xE0) == 0xE0);
  }
  bool Parse(const uint8_t* head, AudioFrame* frame) const override {
    BitReader r(head, 4);
    r.Skip(11);
    uint32_t id = r.Bits(2);
    uint32_t layerCode = r.Bits(2);
    r.Bit();
    uint32_t bitRateIndex = r.Bits(4);
    uint32_t rateIndex = r.Bits(2);
    uint32_t padding = r.Bit();
    r.Bit();
    uint32_t mode = r.Bits(2);
    r.Skip(4);
    uint32_t emphasis = r.Bits(2);
    if (id == 1 || layerCode == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3 || emphasis == 2) {
      return false;
    }
    uint32_t layer = 4 - layerCode;
    bool mpeg1 = id == 3;
    uint32_t sampleRate = kSampleRates[rateIndex] >> (id == 3 ? 0 : id == 2 ? 1 : 2);
    uint32_t bitRate = kBitRates[mpeg1 ? 0 : 1][layer - 1][bitRateIndex] * 1000u;
    uint32_t samples = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;
    // frame length = samples / 8 * bit rate / sample rate (+ padding), in slots of 4 bytes for layer I
    uint32_t bytes =
        layer == 1 ? (12 * bitRate / sampleRate + padding) * 4 : samples / 8 * bitRate / sampleRate + padding;
    frame->frameBytes = bytes;
    frame->samples = samples;
    frame->facts.sampleRate = sampleRate;
    frame->facts.channels = mode == 3 ? 1 : 2;
    frame->facts.sampleWord = samples;
    frame->facts.detail = layer;
    frame->facts.bitRate = static_cast<int32_t>(bitRate);
    frame->kind = id << 8 | layerCode << 4 | rateIndex;
    return true;
  }
};

}  // namespace

const FrameSyntax& MpegAudioSyntax() {
  static const MpegAudio syntax;
  return syntax;
}
