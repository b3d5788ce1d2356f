// Key frames told from the start codes at the head of a PES payload: the
// units ahead of a picture's first slice (parameter sets, SEI messages,
// sequence and GOP headers) are passed over, and the first unit that belongs
// to the picture decides.
#include "demux/key_frame.h"

#include "abi/host_records.h"

namespace {

constexpr size_t kNoStartCode = static_cast<size_t>(-1);

// The offset of the next 0x00 0x00 0x01 at or after `from`, or kNoStartCode.
size_t NextStartCode(const uint8_t* bytes, size_t length, size_t from) {
  for (size_t i = from; i + 2 < length; ++i) {
    if (bytes[i + 2] > 1) {
      i += 2;  // no start code can begin at i, i + 1 or i + 2
      continue;
    }
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
  }
  return kNoStartCode;
}

constexpr KeyFrameVerdict Key(KeyFrameKind kind) { return {KeyFrameAnswer::kKeyFrame, kind}; }
constexpr KeyFrameVerdict kNotKey = {KeyFrameAnswer::kNotKeyFrame, KeyFrameKind::kNone};
constexpr KeyFrameVerdict kNeedMore = {KeyFrameAnswer::kNeedMore, KeyFrameKind::kNone};

// The raw byte sequence payload of one H.264 NAL unit (ISO/IEC 14496-10,
// 7.4.1): every 0x03 that follows two zero bytes is dropped. Reads stop at
// `end`; `open` says that the unit may go on behind the bytes at hand.
class RbspReader {
 public:
  RbspReader(const uint8_t* at, const uint8_t* end, bool open) : at_(at), end_(end), open_(open) {}

  bool Byte(uint32_t* out) {
    if (at_ < end_ && zeros_ >= 2 && *at_ == 0x03) {
      ++at_;
      zeros_ = 0;
    }
    if (at_ >= end_) return false;
    *out = *at_++;
    zeros_ = *out == 0 ? zeros_ + 1 : 0;
    return true;
  }
  bool Bit(uint32_t* out) {
    if (bitsLeft_ == 0) {
      if (!Byte(&current_)) return false;
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    *out = (current_ >> bitsLeft_) & 1;
    return true;
  }
  // ue(v), 9.1. False when the bits run out or the code is longer than 32 bits.
  bool Ue(uint32_t* out) {
    int leadingZeros = 0;
    uint32_t bit = 0;
    for (;;) {
      if (!Bit(&bit)) return false;
      if (bit) break;
      if (++leadingZeros > 31) return false;
    }
    uint32_t suffix = 0;
    for (int i = 0; i < leadingZeros; ++i) {
      if (!Bit(&bit)) return false;
      suffix = suffix << 1 | bit;
    }
    *out = static_cast<uint32_t>((uint64_t{1} << leadingZeros) - 1 + suffix);
    return true;
  }
  bool AtEnd() const { return at_ >= end_; }
  // Whether a failed read ran out of the bytes at hand rather than out of the unit.
  bool RanOutOfBytes() const { return open_ && at_ >= end_; }
  // The next byte without taking it; false at the end.
  bool Peek(uint32_t* out) const {
    const uint8_t* at = at_;
    if (at < end_ && zeros_ >= 2 && *at == 0x03) ++at;
    if (at >= end_) return false;
    *out = *at;
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  bool open_;
  int zeros_ = 0;
  uint32_t current_ = 0;
  int bitsLeft_ = 0;
};

// A value of an SEI message header, 7.3.2.3.1: 0xFF bytes each adding 255,
// then the last byte.
bool SeiValue(RbspReader& rbsp, uint32_t* out) {
  uint32_t total = 0, byte = 0;
  do {
    if (!rbsp.Byte(&byte)) return false;
    total += byte;
  } while (byte == 0xFF && total < (1u << 24));
  *out = total;
  return true;
}

enum class SeiResult { kRecoveryPoint, kNoRecoveryPoint, kNeedMore };

constexpr uint32_t kRecoveryPointSei = 6;

SeiResult ScanSei(RbspReader& rbsp) {
  for (;;) {
    uint32_t type = 0, size = 0, byte = 0;
    if (!SeiValue(rbsp, &type)) return rbsp.RanOutOfBytes() ? SeiResult::kNeedMore : SeiResult::kNoRecoveryPoint;
    if (type == kRecoveryPointSei) return SeiResult::kRecoveryPoint;
    if (!SeiValue(rbsp, &size)) return rbsp.RanOutOfBytes() ? SeiResult::kNeedMore : SeiResult::kNoRecoveryPoint;
    for (uint32_t i = 0; i < size; ++i)
      if (!rbsp.Byte(&byte)) return rbsp.RanOutOfBytes() ? SeiResult::kNeedMore : SeiResult::kNoRecoveryPoint;
    // rbsp_trailing_bits (0x80) or the end of the unit close the messages.
    if (!rbsp.Peek(&byte)) return rbsp.RanOutOfBytes() ? SeiResult::kNeedMore : SeiResult::kNoRecoveryPoint;
    if (byte == 0x80) return SeiResult::kNoRecoveryPoint;
  }
}

// nal_unit_type values, Table 7-1.
constexpr uint32_t kNalSlice = 1;
constexpr uint32_t kNalSlicePartitionA = 2;
constexpr uint32_t kNalIdrSlice = 5;
constexpr uint32_t kNalSei = 6;
// slice_type 2 and 7 are I slices, 7.4.3.
constexpr uint32_t kSliceTypeI = 2;

KeyFrameVerdict DetectH264(const uint8_t* bytes, size_t length) {
  size_t start = NextStartCode(bytes, length, 0);
  while (start != kNoStartCode) {
    const size_t header = start + 3;
    if (header >= length) return kNeedMore;
    const size_t next = NextStartCode(bytes, length, header + 1);
    const bool open = next == kNoStartCode;
    RbspReader rbsp(bytes + header + 1, bytes + (open ? length : next), open);
    const uint32_t type = bytes[header] & 0x1F;
    if (type == kNalIdrSlice) return Key(KeyFrameKind::kH264Idr);
    if (type == kNalSei) {
      const SeiResult sei = ScanSei(rbsp);
      if (sei == SeiResult::kRecoveryPoint) return Key(KeyFrameKind::kH264RecoveryPoint);
      if (sei == SeiResult::kNeedMore) return kNeedMore;
    } else if (type == kNalSlice || type == kNalSlicePartitionA) {
      // The picture's first slice: first_mb_in_slice 0, then slice_type.
      uint32_t firstMb = 0, sliceType = 0;
      if (!rbsp.Ue(&firstMb) || !rbsp.Ue(&sliceType)) return rbsp.RanOutOfBytes() ? kNeedMore : kNotKey;
      if (firstMb != 0) return kNotKey;
      return sliceType % 5 == kSliceTypeI ? Key(KeyFrameKind::kH264ISlice) : kNotKey;
    }
    // Parameter sets, access unit delimiters and the rest come ahead of the slices.
    start = next;
  }
  return kNeedMore;
}

// ISO/IEC 13818-2, 6.2.3: picture_start_code 0x00, then temporal_reference
// (10 bits) and picture_coding_type (3 bits); slices are 0x01 to 0xAF.
KeyFrameVerdict DetectMpegVideo(const uint8_t* bytes, size_t length) {
  for (size_t start = NextStartCode(bytes, length, 0); start != kNoStartCode;
       start = NextStartCode(bytes, length, start + 3)) {
    if (start + 3 >= length) return kNeedMore;
    const uint8_t code = bytes[start + 3];
    if (code == 0x00) {
      if (start + 5 >= length) return kNeedMore;
      return ((bytes[start + 5] >> 3) & 0x07) == 1 ? Key(KeyFrameKind::kMpegIPicture) : kNotKey;
    }
    if (code >= 0x01 && code <= 0xAF) return kNotKey;  // a slice of a picture whose header lies behind
  }
  return kNeedMore;
}

// SMPTE 421M Annex E: 0x0F sequence header, 0x0E entry point, 0x0D frame,
// 0x0C field, 0x0B slice.
KeyFrameVerdict DetectVc1(const uint8_t* bytes, size_t length) {
  for (size_t start = NextStartCode(bytes, length, 0); start != kNoStartCode;
       start = NextStartCode(bytes, length, start + 3)) {
    if (start + 3 >= length) return kNeedMore;
    const uint8_t code = bytes[start + 3];
    if (code == 0x0F) return Key(KeyFrameKind::kVc1SequenceHeader);
    if (code == 0x0E) return Key(KeyFrameKind::kVc1EntryPoint);
    if (code >= 0x0B && code <= 0x0D) return kNotKey;
  }
  return kNeedMore;
}

// ISO/IEC 14496-2, 6.2.5: vop_start_code 0xB6, then vop_coding_type (2 bits).
KeyFrameVerdict DetectMpeg4Visual(const uint8_t* bytes, size_t length) {
  for (size_t start = NextStartCode(bytes, length, 0); start != kNoStartCode;
       start = NextStartCode(bytes, length, start + 3)) {
    if (start + 3 >= length) return kNeedMore;
    if (bytes[start + 3] != 0xB6) continue;
    if (start + 4 >= length) return kNeedMore;
    return (bytes[start + 4] >> 6) == 0 ? Key(KeyFrameKind::kMpeg4IVop) : kNotKey;
  }
  return kNeedMore;
}

}  // namespace

KeyFrameSyntax KeyFrameSyntaxOf(uint32_t codecCode) {
  if (codecCode == FourCc("T264") || codecCode == FourCc("H264")) return KeyFrameSyntax::kH264;
  if (codecCode == FourCc("MP2V") || codecCode == FourCc("MP1V")) return KeyFrameSyntax::kMpegVideo;
  if (codecCode == FourCc("TVC1") || codecCode == FourCc("VC1 ")) return KeyFrameSyntax::kVc1;
  if (codecCode == FourCc("MP4V")) return KeyFrameSyntax::kMpeg4Visual;
  return KeyFrameSyntax::kNone;
}

KeyFrameVerdict DetectKeyFrame(KeyFrameSyntax syntax, const uint8_t* bytes, size_t length) {
  if (!bytes) return kNeedMore;
  switch (syntax) {
    case KeyFrameSyntax::kH264: return DetectH264(bytes, length);
    case KeyFrameSyntax::kMpegVideo: return DetectMpegVideo(bytes, length);
    case KeyFrameSyntax::kVc1: return DetectVc1(bytes, length);
    case KeyFrameSyntax::kMpeg4Visual: return DetectMpeg4Visual(bytes, length);
    case KeyFrameSyntax::kNone: break;
  }
  return kNotKey;
}

const char* KeyFrameKindName(KeyFrameKind kind) {
  switch (kind) {
    case KeyFrameKind::kH264Idr: return "H.264 IDR picture";
    case KeyFrameKind::kH264RecoveryPoint: return "H.264 recovery point";
    case KeyFrameKind::kH264ISlice: return "H.264 I slice";
    case KeyFrameKind::kMpegIPicture: return "MPEG video I picture";
    case KeyFrameKind::kVc1SequenceHeader: return "VC-1 sequence header";
    case KeyFrameKind::kVc1EntryPoint: return "VC-1 entry point";
    case KeyFrameKind::kMpeg4IVop: return "MPEG-4 I-VOP";
    case KeyFrameKind::kNone: break;
  }
  return "none";
}
