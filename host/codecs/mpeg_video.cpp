// Sequence header (start code 0xB3): horizontal_size_value(12),
// vertical_size_value(12), aspect_ratio_information(4), frame_rate_code(4),
// bit_rate_value(18), marker, vbv_buffer_size_value(10), ...
// Sequence extension (0xB5, extension_start_code_identifier 1): profile and
// level, progressive_sequence, chroma_format, the size and bit-rate extensions,
// marker, vbv_buffer_size_extension(8), low_delay, frame_rate_extension_n(2),
// frame_rate_extension_d(5).
#include "host/codecs/mpeg_video.h"

#include "host/codecs/bit_reader.h"
#include "host/decoder_manager.h"

namespace {

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint32_t kSequenceExtensionId = 1;
// bit_rate_value 0x3FFFF: in MPEG-1 a variable bit rate; encoders write it in
// MPEG-2 too when they do not know the rate.
constexpr uint32_t kBitRateUnknown = 0x3FFFF;

// frame_rate_code 1..8 of ISO/IEC 13818-2 Table 6-4, as numerator/denominator.
bool FrameRateOfCode(uint32_t code, uint32_t* numerator, uint32_t* denominator) {
  static constexpr uint32_t kRates[9][2] = {{0, 0},  {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                            {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
  if (code < 1 || code > 8) return false;
  *numerator = kRates[code][0];
  *denominator = kRates[code][1];
  return true;
}

int32_t ClampBitRate(uint64_t bitsPerSecond) {
  return bitsPerSecond > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bitsPerSecond);
}

// Display aspect ratio of MPEG-2 aspect_ratio_information (Table 6-3): 1 square
// samples, 2 4:3, 3 16:9, 4 2.21:1.
void Mpeg2Aspect(uint32_t code, uint32_t width, uint32_t height, VideoFacts* facts) {
  static constexpr uint16_t kRatios[5][2] = {{0, 0}, {0, 0}, {4, 3}, {16, 9}, {221, 100}};
  if (code == 1) {
    uint32_t g = GreatestCommonDivisor(width, height);
    if (g != 0 && width / g <= 0xFFFF && height / g <= 0xFFFF) {
      facts->aspectX = static_cast<uint16_t>(width / g);
      facts->aspectY = static_cast<uint16_t>(height / g);
    }
  } else if (code >= 2 && code <= 4) {
    facts->aspectX = kRatios[code][0];
    facts->aspectY = kRatios[code][1];
  }
}

}  // namespace

void MpegVideoReader::Read(const EsChunk& chunk) {
  if (facts.Complete()) return;
  units_.Push(chunk.bytes, chunk.size, *this);
}

void MpegVideoReader::Finish() {
  units_.Flush(*this);
  if (headerPending_) SettleWithoutExtension();
}

bool MpegVideoReader::WantsUnit(uint8_t code) {
  if (facts.Complete()) return false;
  if (code == kSequenceHeaderCode) return true;
  if (code == kExtensionStartCode) return headerPending_;
  // Anything else behind a sequence header: there is no sequence extension.
  if (headerPending_) SettleWithoutExtension();
  return false;
}

void MpegVideoReader::OnUnit(const uint8_t* unit, size_t size, bool) {
  BitReader r(unit + 1, size - 1);
  if (unit[0] == kSequenceHeaderCode) {
    VideoFacts header;
    header.width = r.Bits(12);
    header.height = r.Bits(12);
    uint32_t aspect = r.Bits(4);
    uint32_t rate = r.Bits(4);
    uint32_t bitRate = r.Bits(18);
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    if (r.failed() || header.width == 0 || header.height == 0 || !FrameRateOfCode(rate, &numerator, &denominator)) {
      return;
    }
    header_ = header;
    frameRateCode_ = rate;
    aspectCode_ = aspect;
    bitRateValue_ = bitRate;
    headerPending_ = true;
    return;
  }
  // A sequence extension right behind the sequence header.
  if (!headerPending_ || r.Bits(4) != kSequenceExtensionId) return;
  r.Skip(1);  // escape bit of profile_and_level_indication
  uint32_t profile = r.Bits(3);
  uint32_t level = r.Bits(4);
  uint32_t progressive = r.Bit();
  r.Skip(2);  // chroma_format
  uint32_t widthExtension = r.Bits(2);
  uint32_t heightExtension = r.Bits(2);
  uint32_t bitRateExtension = r.Bits(12);
  r.Skip(1 + 8 + 1);  // marker, vbv_buffer_size_extension, low_delay
  uint32_t rateN = r.Bits(2);
  uint32_t rateD = r.Bits(5);
  if (r.failed()) return;
  uint32_t numerator = 0;
  uint32_t denominator = 0;
  FrameRateOfCode(frameRateCode_, &numerator, &denominator);
  VideoFacts settled = header_;
  settled.width |= widthExtension << 12;
  settled.height |= heightExtension << 12;
  settled.frameRate = static_cast<double>(numerator) * (rateN + 1) / (static_cast<double>(denominator) * (rateD + 1));
  settled.profile = profile;
  settled.level = level;
  settled.scan = progressive ? kScanProgressive : kScanInterlaced;
  Mpeg2Aspect(aspectCode_, settled.width, settled.height, &settled);
  uint64_t value = static_cast<uint64_t>(bitRateExtension) << 18 | bitRateValue_;
  if (!(bitRateExtension == 0 && bitRateValue_ == kBitRateUnknown)) settled.bitRate = ClampBitRate(value * 400);
  headerPending_ = false;
  facts = settled;
}

void MpegVideoReader::SettleWithoutExtension() {
  headerPending_ = false;
  uint32_t numerator = 0;
  uint32_t denominator = 0;
  if (!FrameRateOfCode(frameRateCode_, &numerator, &denominator)) return;
  VideoFacts settled = header_;
  settled.frameRate = static_cast<double>(numerator) / denominator;
  settled.scan = kScanProgressive;  // MPEG-1 has progressive pictures only
  // aspect_ratio_information of MPEG-1 is a sample aspect ratio; only square
  // samples (1) give the display ratio without a table of approximations.
  if (aspectCode_ == 1) Mpeg2Aspect(1, settled.width, settled.height, &settled);
  if (bitRateValue_ != kBitRateUnknown && bitRateValue_ != 0)
    settled.bitRate = ClampBitRate(uint64_t{bitRateValue_} * 400);
  facts = settled;
}
