// AC-3 syncinfo()+bsi() (ATSC A/52 clause 5.3): syncword 0x0B77, crc1(16),
// fscod(2), frmsizecod(6), bsid(5), bsmod(3), acmod(3), the mix levels that
// acmod calls for, lfeon. E-AC-3 (Annex E) keeps bsid at the same bit position
// (11..16): syncword, strmtyp(2), substreamid(3), frmsiz(11), fscod(2),
// fscod2 or numblkscod(2), acmod(3), lfeon, bsid(5). E-AC-3 states no bit rate:
// it comes from the frame sizes, dependent substreams included.
#include "host/codecs/audio_syntaxes.h"

#include "host/codecs/bit_reader.h"

namespace {

// kbit/s of frmsizecod / 2.
constexpr uint16_t kAc3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kAc3SampleRates[3] = {48000, 44100, 32000};
constexpr uint32_t kEac3HalfRates[3] = {24000, 22050, 16000};
constexpr uint32_t kAcmodChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr uint32_t kEac3Blocks[4] = {1, 2, 3, 6};
constexpr int kEac3FramesToAverage = 4;

class Ac3 final : public FrameSyntax {
 public:
  size_t HeaderBytes() const override { return 8; }
  bool CanBegin(const uint8_t* head, size_t count) const override {
    return head[0] == 0x0B && (count < 2 || head[1] == 0x77);
  }
  bool Parse(const uint8_t* head, AudioFrame* frame) const override {
    BitReader peek(head + 5, 1);
    uint32_t bsid = peek.Bits(5);
    if (bsid <= 10) return ParseAc3(head, bsid, frame);
    if (bsid <= 16) return ParseEac3(head, frame);
    return false;
  }
  int FramesToAverage() const override { return kEac3FramesToAverage; }

 private:
  static bool ParseAc3(const uint8_t* head, uint32_t bsid, AudioFrame* frame) {
    BitReader r(head, 8);
    r.Skip(16 + 16);
    uint32_t fscod = r.Bits(2);
    uint32_t frmsizecod = r.Bits(6);
    r.Skip(5 + 3);
    uint32_t acmod = r.Bits(3);
    if (fscod == 3 || frmsizecod >= 38) return false;
    if ((acmod & 1) && acmod != 1) r.Skip(2);  // cmixlev
    if (acmod & 4) r.Skip(2);                  // surmixlev
    if (acmod == 2) r.Skip(2);                 // dsurmod
    uint32_t lfeon = r.Bit();
    uint32_t kbits = kAc3BitRates[frmsizecod / 2];
    // Words of 16 bits per 1536-sample frame (Table 5.18).
    uint32_t words = fscod == 0 ? kbits * 2 : fscod == 2 ? kbits * 3 : kbits * 320 / 147 + (frmsizecod & 1);
    // bsid 9 and 10 mark half- and quarter-rate streams.
    uint32_t shift = bsid > 8 ? bsid - 8 : 0;
    frame->frameBytes = words * 2;
    frame->samples = 1536;
    frame->facts.sampleRate = kAc3SampleRates[fscod] >> shift;
    frame->facts.channels = kAcmodChannels[acmod] + lfeon;
    frame->facts.sampleWord = 1536;
    frame->facts.detail = bsid;
    frame->facts.bitRate = static_cast<int32_t>((kbits * 1000) >> shift);
    frame->kind = fscod << 8 | bsid;
    return true;
  }

  static bool ParseEac3(const uint8_t* head, AudioFrame* frame) {
    BitReader r(head, 8);
    r.Skip(16);
    uint32_t strmtyp = r.Bits(2);
    uint32_t substreamid = r.Bits(3);
    uint32_t frmsiz = r.Bits(11);
    uint32_t fscod = r.Bits(2);
    uint32_t code = r.Bits(2);
    uint32_t acmod = r.Bits(3);
    uint32_t lfeon = r.Bit();
    uint32_t bsid = r.Bits(5);
    if (strmtyp == 3 || (fscod == 3 && code == 3)) return false;
    uint32_t sampleRate = fscod == 3 ? kEac3HalfRates[code] : kAc3SampleRates[fscod];
    uint32_t blocks = fscod == 3 ? 6 : kEac3Blocks[code];
    frame->frameBytes = (frmsiz + 1) * 2;
    frame->samples = blocks * 256;
    frame->facts.sampleRate = sampleRate;
    frame->facts.channels = kAcmodChannels[acmod] + lfeon;
    frame->facts.sampleWord = blocks * 256;
    frame->facts.detail = bsid;
    frame->facts.bitRate = 0;
    frame->kind = 1u << 12 | (fscod == 3 ? 3 + code : fscod);
    // Only the first independent substream describes the programme; the
    // others (dependent or further independent ones) add their bytes.
    frame->primary = strmtyp != 1 && substreamid == 0;
    return true;
  }
};

}  // namespace

const FrameSyntax& Ac3Syntax() {
  static const Ac3 syntax;
  return syntax;
}
