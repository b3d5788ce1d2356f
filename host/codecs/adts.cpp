// ADTS header, 56 bits: syncword(12) ID protection_absent-related layer(2)
// protection_absent profile(2) sampling_frequency_index(4) private_bit
// channel_configuration(3) original_copy home copyright_id_bit
// copyright_id_start frame_length(13) adts_buffer_fullness(11)
// number_of_raw_data_blocks_in_frame(2). The bit rate is not in the header: it
// comes from the frame lengths, averaged over 16 frames.
#include "host/codecs/audio_syntaxes.h"

#include "host/codecs/bit_reader.h"

namespace {

constexpr uint32_t kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kFramesToAverage = 16;

class Adts final : public FrameSyntax {
 public:
  size_t HeaderBytes() const override { return 7; }
  bool CanBegin(const uint8_t* head, size_t count) const override {
    return head[0] == 0xFF && (count < 2 || (head[1] & 0xF6) == 0xF0);
  }
  bool Parse(const uint8_t* head, AudioFrame* frame) const override {
    BitReader r(head, 7);
    r.Skip(12 + 1 + 2);  // syncword, ID, layer
    uint32_t protectionAbsent = r.Bit();
    uint32_t profile = r.Bits(2);
    uint32_t rateIndex = r.Bits(4);
    r.Bit();
    uint32_t channelConfiguration = r.Bits(3);
    r.Skip(4);
    uint32_t frameLength = r.Bits(13);
    r.Skip(11);
    uint32_t blocks = r.Bits(2) + 1;
    // A channel_configuration of 0 leaves the layout to a program_config_element
    // in the raw data, which is not read: the channel count stays unknown.
    if (rateIndex >= 13 || frameLength < (protectionAbsent ? 7u : 9u)) return false;
    frame->frameBytes = frameLength;
    frame->samples = 1024 * blocks;
    frame->facts.sampleRate = kSampleRates[rateIndex];
    frame->facts.channels = channelConfiguration == 7 ? 8 : channelConfiguration;
    frame->facts.sampleWord = 1024;
    frame->facts.detail = profile + 1;  // audio object type: 1 Main, 2 LC, 3 SSR, 4 LTP
    frame->facts.bitRate = 0;
    frame->kind = profile << 8 | rateIndex << 4 | channelConfiguration;
    return true;
  }
  int FramesToAverage() const override { return kFramesToAverage; }
};

}  // namespace

const FrameSyntax& AdtsSyntax() {
  static const Adts syntax;
  return syntax;
}
