// sequence_header() of SMPTE 421M clause 6.1 (advanced profile): PROFILE(2)
// LEVEL(3) COLORDIFF_FORMAT(2) FRMRTQ_POSTPROC(3) BITRTQ_POSTPROC(5)
// POSTPROCFLAG(1) MAX_CODED_WIDTH(12) MAX_CODED_HEIGHT(12) PULLDOWN INTERLACE
// TFCNTRFLAG FINTERPFLAG RESERVED PSF DISPLAY_EXT, then the display extension
// and the HRD parameters. The unit carries emulation-prevention bytes.
#include "host/codecs/vc1_sequence.h"

#include <vector>

#include "host/codecs/bit_reader.h"
#include "host/decoder_manager.h"

namespace {

constexpr uint8_t kSequenceHeaderCode = 0x0F;
constexpr uint32_t kAdvancedProfile = 3;
constexpr uint32_t kExtendedAspect = 15;

// Table 7 of SMPTE 421M: sample aspect ratios of ASPECT_RATIO 1..13.
bool SampleAspect(uint32_t code, uint32_t* x, uint32_t* y) {
  static constexpr uint16_t kSar[14][2] = {{0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
                                           {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}};
  if (code < 1 || code > 13) return false;
  *x = kSar[code][0];
  *y = kSar[code][1];
  return true;
}

}  // namespace

void Vc1Reader::Read(const EsChunk& chunk) {
  if (facts.Complete()) return;
  timestamps_.Add(chunk.timestamp);
  units_.Push(chunk.bytes, chunk.size, *this);
  Settle();
}

void Vc1Reader::Finish() {
  units_.Flush(*this);
  Settle();
}

bool Vc1Reader::WantsUnit(uint8_t code) { return !haveHeader_ && code == kSequenceHeaderCode; }

void Vc1Reader::OnUnit(const uint8_t* unit, size_t size, bool) {
  std::vector<uint8_t> bytes = RemoveEmulationPrevention(unit + 1, size - 1);
  BitReader r(bytes.data(), bytes.size());
  VideoFacts v;
  v.profile = r.Bits(2);
  v.level = r.Bits(3);
  r.Skip(2 + 3 + 5 + 1);  // COLORDIFF_FORMAT, FRMRTQ_POSTPROC, BITRTQ_POSTPROC, POSTPROCFLAG
  v.width = (r.Bits(12) + 1) * 2;
  v.height = (r.Bits(12) + 1) * 2;
  r.Bit();  // PULLDOWN
  v.scan = r.Bit() ? kScanInterlaced : kScanProgressive;
  r.Skip(4);  // TFCNTRFLAG, FINTERPFLAG, RESERVED, PSF
  if (r.failed() || v.profile != kAdvancedProfile) return;
  if (r.Bit()) {  // DISPLAY_EXT
    uint32_t displayWidth = r.Bits(14) + 1;
    uint32_t displayHeight = r.Bits(14) + 1;
    if (r.Bit()) {  // ASPECT_RATIO_FLAG
      uint32_t code = r.Bits(4);
      uint32_t sarX = 0;
      uint32_t sarY = 0;
      if (code == kExtendedAspect) {
        sarX = r.Bits(8);
        sarY = r.Bits(8);
      } else {
        SampleAspect(code, &sarX, &sarY);
      }
      VideoFacts display;
      display.width = displayWidth;
      display.height = displayHeight;
      SetDisplayAspect(&display, sarX, sarY);
      v.aspectX = display.aspectX;
      v.aspectY = display.aspectY;
    }
    if (r.Bit()) {    // FRAMERATE_FLAG
      if (r.Bit()) {  // FRAMERATEIND: FRAMERATEEXP gives the rate in 1/32 frame per second
        const double rate = (r.Bits(16) + 1) / 32.0;
        if (rate <= kMaxFrameRate) v.frameRate = rate;
      } else {
        static constexpr double kNumerators[8] = {0, 24000, 25000, 30000, 50000, 60000, 48000, 72000};
        uint32_t nr = r.Bits(8);
        uint32_t dr = r.Bits(4);
        if (nr >= 1 && nr <= 7 && (dr == 1 || dr == 2)) v.frameRate = kNumerators[nr] / (dr == 1 ? 1000.0 : 1001.0);
      }
    }
    if (r.Bit()) r.Skip(24);  // COLOR_FORMAT_FLAG: COLOR_PRIM, TRANSFER_CHAR, MATRIX_COEF
  }
  if (r.Bit()) {  // HRD_PARAM_FLAG
    uint32_t buckets = r.Bits(5);
    uint32_t exponent = r.Bits(4);
    r.Skip(4);  // BUFFER_SIZE_EXPONENT
    uint64_t rate = r.Bits(16);
    if (!r.failed() && buckets > 0) {
      uint64_t bitRate = (rate + 1) << (exponent + 6);
      v.bitRate = bitRate > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bitRate);
    }
  }
  if (r.failed()) {  // cut within the optional parts: keep the size, drop what they gave
    v.frameRate = 0.0;
    v.bitRate = 0;
  }
  header_ = v;
  haveHeader_ = true;
}

void Vc1Reader::Settle() {
  if (!haveHeader_ || facts.Complete()) return;
  VideoFacts settled = header_;
  if (settled.frameRate <= 0.0) settled.frameRate = timestamps_.Rate();
  if (settled.frameRate > 0.0) facts = settled;
}
