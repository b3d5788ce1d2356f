// DTS core frame header (ETSI TS 102 114 clause 5.3.1), 16-bit big-endian form:
// SYNC 0x7FFE8001, FTYPE, SHORT(5), CPF, NBLKS(7), FSIZE(14), AMODE(6),
// SFREQ(4), RATE(5), MIX, DYNF, TIMEF, AUXF, HDCD, EXT_AUDIO_ID(3), EXT_AUDIO,
// ASPF, LFF(2), HFLAG, HCRC(16) when CPF is set, FILTS, VERNUM(4), CHIST(2),
// PCMR(3). The 14-bit and little-endian forms are not read.
#include "host/codecs/audio_syntaxes.h"

#include "host/codecs/bit_reader.h"

namespace {

constexpr uint32_t kSampleRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                       44100, 0,    0,     12000, 24000, 48000, 0,     0};
constexpr uint32_t kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
// bit/s of RATE 0..28; 29 open, 30 variable, 31 lossless: then from the frame size.
constexpr uint32_t kBitRates[29] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                    256000,  320000,  384000,  448000,  512000,  576000,  640000,  768000,
                                    896000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                    1536000, 1920000, 2048000, 3072000, 3840000};
constexpr uint32_t kBitsPerSample[8] = {16, 16, 20, 20, 0, 24, 24, 0};

class Dts final : public FrameSyntax {
 public:
  size_t HeaderBytes() const override { return 15; }
  bool CanBegin(const uint8_t* head, size_t count) const override {
    static constexpr uint8_t kSync[4] = {0x7F, 0xFE, 0x80, 0x01};
    for (size_t i = 0; i < count && i < 4; ++i) {
      if (head[i] != kSync[i]) return false;
    }
    return true;
  }
  bool Parse(const uint8_t* head, AudioFrame* frame) const override {
    BitReader r(head, 15);
    r.Skip(32 + 1 + 5);
    uint32_t crcPresent = r.Bit();
    uint32_t blocks = r.Bits(7) + 1;
    uint32_t frameBytes = r.Bits(14) + 1;
    uint32_t amode = r.Bits(6);
    uint32_t sfreq = r.Bits(4);
    uint32_t rate = r.Bits(5);
    r.Skip(1 + 1 + 1 + 1 + 1 + 3 + 1 + 1);  // MIX DYNF TIMEF AUXF HDCD EXT_AUDIO_ID EXT_AUDIO ASPF
    uint32_t lff = r.Bits(2);
    r.Bit();  // HFLAG
    if (crcPresent) r.Skip(16);
    r.Skip(1 + 4 + 2);  // FILTS VERNUM CHIST
    uint32_t pcmr = r.Bits(3);
    if (r.failed() || blocks < 6 || frameBytes < 96 || amode >= 16 || kSampleRates[sfreq] == 0 || lff == 3 ||
        kBitsPerSample[pcmr] == 0) {
      return false;
    }
    frame->frameBytes = frameBytes;
    frame->samples = blocks * 32;
    frame->facts.sampleRate = kSampleRates[sfreq];
    frame->facts.channels = kChannels[amode] + (lff != 0 ? 1 : 0);
    frame->facts.sampleWord = kBitsPerSample[pcmr];
    frame->facts.detail = 0;
    frame->facts.bitRate = rate < 29 ? static_cast<int32_t>(kBitRates[rate]) : 0;
    frame->kind = sfreq << 8 | amode;
    return true;
  }
};

}  // namespace

const FrameSyntax& DtsSyntax() {
  static const Dts syntax;
  return syntax;
}
