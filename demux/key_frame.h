// Whether a picture is one a decoder can start at, told from the first bytes
// of the elementary-stream payload of its PES: a pure function over bytes.
// It reads no further into a picture than the start codes ahead of its first
// slice and, for H.264, the first two fields of that slice's header.
#pragma once

#include <cstddef>
#include <cstdint>

// The picture syntaxes told apart; the host's codec codes map onto them.
enum class KeyFrameSyntax : int32_t { kNone, kH264, kMpegVideo, kVc1, kMpeg4Visual };

// The syntax of a stream by its codec code ("T264", "MP2V", "TVC1", ...);
// kNone for codes whose pictures are not looked into.
KeyFrameSyntax KeyFrameSyntaxOf(uint32_t codecCode);

enum class KeyFrameKind : int32_t {
  kNone,
  kH264Idr,            // nal_unit_type 5
  kH264RecoveryPoint,  // a recovery point SEI message (payloadType 6) ahead of the picture
  kH264ISlice,         // the picture's first slice is an I slice (open GOPs)
  kMpegIPicture,       // picture_coding_type 1 (ISO/IEC 13818-2 and 11172-2)
  kVc1SequenceHeader,  // start code 0x0F ahead of the frame (SMPTE 421M Annex E)
  kVc1EntryPoint,      // start code 0x0E ahead of the frame
  kMpeg4IVop,          // vop_coding_type 0 (ISO/IEC 14496-2)
};

enum class KeyFrameAnswer : int32_t {
  kKeyFrame,
  kNotKeyFrame,
  kNeedMore,  // the bytes end before the picture's first slice or its header fields
};

struct KeyFrameVerdict {
  KeyFrameAnswer answer;
  KeyFrameKind kind;  // kNone unless kKeyFrame
};

// The verdict on the picture whose PES payload begins at `bytes`; `length`
// bytes of the payload are at hand (from one or more transport packets).
KeyFrameVerdict DetectKeyFrame(KeyFrameSyntax syntax, const uint8_t* bytes, size_t length);

// "H.264 IDR picture", "MPEG-2 I picture", ...; "none" for kNone.
const char* KeyFrameKindName(KeyFrameKind kind);

// Payload bytes of a PES that the callers gather before they give up on a
// verdict: enough for parameter sets and SEI messages (an encoder's own
// user-data SEI runs to several hundred bytes) ahead of the first slice.
constexpr size_t kKeyFrameLookBytes = 4096;
