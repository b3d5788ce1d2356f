// video_object_layer() of ISO/IEC 14496-2 clause 6.2.3, as far as the
// picture size and interlacing. The frame rate is vop_time_increment_resolution
// / fixed_vop_time_increment when fixed_vop_rate is set. Encoders that do not
// set it (libavcodec's, for one) mostly use a resolution equal to the frame
// rate, or 1001 times it for the NTSC rates; any other resolution (1000 and
// 90000 are common too) says nothing of the rate, which then comes from the
// timestamps of successive access units. The size stands whatever the rate.
#include "host/codecs/mpeg4_vol.h"

#include "host/codecs/bit_reader.h"
#include "host/decoder_manager.h"

namespace {

constexpr uint8_t kVisualObjectSequenceCode = 0xB0;
constexpr uint8_t kFirstVolCode = 0x20;
constexpr uint8_t kLastVolCode = 0x2F;
constexpr uint32_t kExtendedPar = 15;
constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeGrayscale = 3;

// Table 6-12: pixel aspect ratios of aspect_ratio_info 1..5.
bool PixelAspect(uint32_t code, uint32_t* x, uint32_t* y) {
  static constexpr uint16_t kPar[6][2] = {{0, 0}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
  if (code < 1 || code > 5) return false;
  *x = kPar[code][0];
  *y = kPar[code][1];
  return true;
}

int BitsFor(uint32_t resolution) {
  int bits = 1;
  while (bits < 16 && (uint32_t{1} << bits) < resolution) ++bits;
  return bits;
}

double RateWithoutFixedIncrement(uint32_t resolution) {
  if (resolution >= 1 && resolution <= 120) return resolution;
  if (resolution == 24000 || resolution == 30000 || resolution == 48000 || resolution == 60000) {
    return resolution / 1001.0;
  }
  return 0.0;
}

}  // namespace

void Mpeg4VolReader::Read(const EsChunk& chunk) {
  if (facts.Complete()) return;
  timestamps_.Add(chunk.timestamp);
  units_.Push(chunk.bytes, chunk.size, *this);
  Settle();
}

void Mpeg4VolReader::Finish() {
  units_.Flush(*this);
  Settle();
}

bool Mpeg4VolReader::WantsUnit(uint8_t code) {
  return !haveVol_ && (code == kVisualObjectSequenceCode || (code >= kFirstVolCode && code <= kLastVolCode));
}

// The VOL's facts, with the rate from the timestamps where the VOL gives none;
// the size is there even while the rate is not.
void Mpeg4VolReader::Settle() {
  if (!haveVol_ || facts.Complete()) return;
  VideoFacts settled = vol_;
  if (settled.frameRate <= 0.0) settled.frameRate = timestamps_.Rate();
  facts = settled;
}

void Mpeg4VolReader::OnUnit(const uint8_t* unit, size_t size, bool) {
  BitReader r(unit + 1, size - 1);
  if (unit[0] == kVisualObjectSequenceCode) {
    uint32_t value = r.Bits(8);
    if (!r.failed()) profileAndLevel_ = value;
    return;
  }
  r.Bit();    // random_accessible_vol
  r.Skip(8);  // video_object_type_indication
  uint32_t verid = 1;
  if (r.Bit()) {  // is_object_layer_identifier
    verid = r.Bits(4);
    r.Skip(3);  // video_object_layer_priority
  }
  uint32_t aspect = r.Bits(4);
  uint32_t parX = 0;
  uint32_t parY = 0;
  if (aspect == kExtendedPar) {
    parX = r.Bits(8);
    parY = r.Bits(8);
  } else {
    PixelAspect(aspect, &parX, &parY);
  }
  uint64_t bitRate = 0;
  if (r.Bit()) {    // vol_control_parameters
    r.Skip(2 + 1);  // chroma_format, low_delay
    if (r.Bit()) {  // vbv_parameters
      uint32_t high = r.Bits(15);
      r.Bit();
      uint32_t low = r.Bits(15);
      r.Bit();
      r.Skip(15 + 1 + 3 + 11 + 1 + 15 + 1);  // vbv_buffer_size and vbv_occupancy with markers
      bitRate = (uint64_t{high} << 15 | low) * 400;
    }
  }
  uint32_t shape = r.Bits(2);
  if (shape == kShapeGrayscale && verid != 1) r.Skip(4);  // video_object_layer_shape_extension
  r.Bit();                                                // marker
  uint32_t resolution = r.Bits(16);
  r.Bit();  // marker
  double rate = 0.0;
  if (r.Bit()) {  // fixed_vop_rate
    uint32_t increment = r.Bits(BitsFor(resolution));
    if (increment != 0) rate = static_cast<double>(resolution) / increment;
  } else {
    rate = RateWithoutFixedIncrement(resolution);
  }
  if (shape != kShapeRectangular) return;  // no picture size in the header
  r.Bit();
  uint32_t width = r.Bits(13);
  r.Bit();
  uint32_t height = r.Bits(13);
  r.Bit();
  uint32_t interlaced = r.Bit();
  if (r.failed() || resolution == 0 || width == 0 || height == 0) return;
  VideoFacts vol;
  vol.width = width;
  vol.height = height;
  // A rate beyond any real one was misread or damaged: the timestamps give it.
  vol.frameRate = rate > 0.0 && rate <= kMaxFrameRate ? rate : 0.0;
  vol.profile = profileAndLevel_ >> 4;
  vol.level = profileAndLevel_ & 0x0F;
  vol.scan = interlaced ? kScanInterlaced : kScanProgressive;
  vol.bitRate = bitRate > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bitRate);
  SetDisplayAspect(&vol, parX, parY);
  vol_ = vol;
  haveVol_ = true;
}
