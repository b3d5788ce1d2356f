// The SPS fields are read in the order of clause 7.3.2.1.1 and Annex E.1.1; a
// field out of its range, or bytes that end too soon, make the SPS invalid, and
// the reader waits for the next one.
#include "host/codecs/h264_sps.h"

#include <vector>

#include "host/codecs/bit_reader.h"
#include "host/decoder_manager.h"

namespace {

constexpr uint8_t kNalTypeSps = 7;
constexpr uint32_t kExtendedSar = 255;

// profile_idc values whose SPS carries chroma_format_idc and the scaling matrices.
bool HasChromaFields(uint32_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135: return true;
    default: return false;
  }
}

// scaling_list() of clause 7.3.2.1.1.1: only its length matters here.
void SkipScalingList(BitReader& r, int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && !r.failed(); ++j) {
    if (next != 0) {
      int32_t delta = r.Se();
      if (delta < -128 || delta > 127) {
        r.Skip(~size_t{0});  // out of range: fail the reader
        return;
      }
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}

// hrd_parameters() of Annex E.1.2: the bit rate of the first schedule.
uint64_t ReadHrdBitRate(BitReader& r) {
  uint32_t count = r.Ue() + 1;
  if (count > 32) {
    r.Skip(~size_t{0});
    return 0;
  }
  uint32_t scale = r.Bits(4);
  r.Skip(4);  // cpb_size_scale
  uint64_t first = 0;
  for (uint32_t i = 0; i < count && !r.failed(); ++i) {
    uint64_t value = uint64_t{r.Ue()} + 1;
    r.Ue();   // cpb_size_value_minus1
    r.Bit();  // cbr_flag
    if (i == 0) first = value << (6 + scale);
  }
  r.Skip(5 + 5 + 5 + 5);
  return first;
}

// Table E-1: sample aspect ratios of aspect_ratio_idc 1..16.
bool SampleAspect(uint32_t idc, uint32_t* x, uint32_t* y) {
  static constexpr uint16_t kSar[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
  if (idc < 1 || idc > 16) return false;
  *x = kSar[idc][0];
  *y = kSar[idc][1];
  return true;
}

}  // namespace

H264SpsFacts ParseH264Sps(const uint8_t* nal, size_t size) {
  H264SpsFacts out;
  if (size < 2 || (nal[0] & 0x1F) != kNalTypeSps) return out;
  std::vector<uint8_t> rbsp = RemoveEmulationPrevention(nal + 1, size - 1);
  BitReader r(rbsp.data(), rbsp.size());
  VideoFacts& v = out.video;
  v.profile = r.Bits(8);
  r.Skip(8);  // constraint_set flags, reserved_zero_2bits
  v.level = r.Bits(8);
  if (r.Ue() > 31) return out;  // seq_parameter_set_id
  uint32_t chromaFormat = 1;
  bool separateColourPlanes = false;
  if (HasChromaFields(v.profile)) {
    chromaFormat = r.Ue();
    if (chromaFormat > 3) return out;
    if (chromaFormat == 3) separateColourPlanes = r.Bit() != 0;
    if (r.Ue() > 6 || r.Ue() > 6) return out;  // bit_depth_luma_minus8, bit_depth_chroma_minus8
    r.Bit();                                   // qpprime_y_zero_transform_bypass_flag
    if (r.Bit()) {                             // seq_scaling_matrix_present_flag
      int lists = chromaFormat != 3 ? 8 : 12;
      for (int i = 0; i < lists && !r.failed(); ++i) {
        if (r.Bit()) SkipScalingList(r, i < 6 ? 16 : 64);
      }
    }
  }
  if (r.Ue() > 12) return out;  // log2_max_frame_num_minus4
  uint32_t pocType = r.Ue();
  if (pocType == 0) {
    if (r.Ue() > 12) return out;  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    r.Bit();  // delta_pic_order_always_zero_flag
    r.Se();   // offset_for_non_ref_pic
    r.Se();   // offset_for_top_to_bottom_field
    uint32_t cycle = r.Ue();
    if (cycle > 255) return out;
    for (uint32_t i = 0; i < cycle && !r.failed(); ++i) r.Se();
  } else if (pocType != 2) {
    return out;
  }
  r.Ue();   // max_num_ref_frames
  r.Bit();  // gaps_in_frame_num_value_allowed_flag
  uint32_t widthMbs = r.Ue() + 1;
  uint32_t heightMapUnits = r.Ue() + 1;
  uint32_t frameMbsOnly = r.Bit();
  if (!frameMbsOnly) r.Bit();  // mb_adaptive_frame_field_flag
  r.Bit();                     // direct_8x8_inference_flag
  if (r.failed() || widthMbs > 1024 || heightMapUnits > 1024) return out;
  uint32_t width = widthMbs * 16;
  uint32_t height = heightMapUnits * 16 * (2 - frameMbsOnly);
  if (r.Bit()) {  // frame_cropping_flag
    uint32_t left = r.Ue();
    uint32_t right = r.Ue();
    uint32_t top = r.Ue();
    uint32_t bottom = r.Ue();
    // CropUnitX and CropUnitY of clause 7.4.2.1.1.
    uint32_t unitX = 1;
    uint32_t unitY = 2 - frameMbsOnly;
    if (chromaFormat != 0 && !separateColourPlanes) {
      unitX = chromaFormat == 3 ? 1 : 2;
      unitY *= chromaFormat == 1 ? 2 : 1;
    }
    uint64_t cropX = (uint64_t{left} + right) * unitX;
    uint64_t cropY = (uint64_t{top} + bottom) * unitY;
    if (r.failed() || cropX >= width || cropY >= height) return out;
    width -= static_cast<uint32_t>(cropX);
    height -= static_cast<uint32_t>(cropY);
  }
  v.width = width;
  v.height = height;
  v.scan = frameMbsOnly ? kScanProgressive : kScanInterlaced;
  if (r.Bit()) {    // vui_parameters_present_flag: Annex E.1.1
    if (r.Bit()) {  // aspect_ratio_info_present_flag
      uint32_t idc = r.Bits(8);
      uint32_t sarX = 0;
      uint32_t sarY = 0;
      if (idc == kExtendedSar) {
        sarX = r.Bits(16);
        sarY = r.Bits(16);
      } else {
        SampleAspect(idc, &sarX, &sarY);
      }
      if (!r.failed()) SetDisplayAspect(&v, sarX, sarY);
    }
    if (r.Bit()) r.Bit();       // overscan_info_present_flag, overscan_appropriate_flag
    if (r.Bit()) {              // video_signal_type_present_flag
      r.Skip(3 + 1);            // video_format, video_full_range_flag
      if (r.Bit()) r.Skip(24);  // colour_description_present_flag: three 8-bit codes
    }
    if (r.Bit()) {  // chroma_loc_info_present_flag
      r.Ue();
      r.Ue();
    }
    if (r.Bit()) {  // timing_info_present_flag
      uint32_t unitsInTick = r.Bits(32);
      uint32_t timeScale = r.Bits(32);
      r.Bit();  // fixed_frame_rate_flag
      // A frame lasts two ticks (clause E.2.1, with field-based timing).
      if (!r.failed() && unitsInTick != 0 && timeScale != 0) {
        double rate = static_cast<double>(timeScale) / (2.0 * unitsInTick);
        if (rate >= 1.0 && rate <= 1000.0) v.frameRate = rate;
      }
    }
    uint64_t nalBitRate = 0;
    uint64_t vclBitRate = 0;
    if (r.Bit()) nalBitRate = ReadHrdBitRate(r);
    if (r.Bit()) vclBitRate = ReadHrdBitRate(r);
    uint64_t bitRate = nalBitRate != 0 ? nalBitRate : vclBitRate;
    if (!r.failed() && bitRate != 0) v.bitRate = bitRate > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(bitRate);
    // The VUI is optional detail: bytes that end inside it (a cut SPS) keep
    // what was read before it, except a frame rate or bit rate read from cut bytes.
    if (r.failed()) {
      v.frameRate = 0.0;
      v.bitRate = 0;
    }
  }
  out.valid = true;
  return out;
}

void H264Reader::Read(const EsChunk& chunk) {
  if (facts.Complete()) return;
  timestamps_.Add(chunk.timestamp);
  units_.Push(chunk.bytes, chunk.size, *this);
  Settle();
}

void H264Reader::Finish() {
  units_.Flush(*this);
  Settle();
}

bool H264Reader::WantsUnit(uint8_t code) { return !sps_.valid && (code & 0x1F) == kNalTypeSps; }

void H264Reader::OnUnit(const uint8_t* unit, size_t size, bool) {
  H264SpsFacts sps = ParseH264Sps(unit, size);
  if (sps.valid) sps_ = sps;
}

void H264Reader::Settle() {
  if (!sps_.valid || facts.Complete()) return;
  VideoFacts settled = sps_.video;
  if (settled.frameRate <= 0.0) settled.frameRate = timestamps_.Rate();
  if (settled.frameRate > 0.0) facts = settled;
}
