// Elementary-stream bytes of single pictures for tests, as encoders write them
// at the head of a PES: H.264 access units (delimiter, parameter sets, SEI
// messages, the first slice with its header in exp-Golomb codes), MPEG-2
// sequence, GOP and picture headers, VC-1 and MPEG-4 Part 2 start codes.
// Slice data is a filler that holds no start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using ByteVector = std::vector<uint8_t>;

enum class PictureType { kI, kP, kB };

// `count` bytes that hold no two zero bytes in a row (so no start code).
ByteVector FillerBytes(size_t count);

struct H264Picture {
  PictureType type = PictureType::kP;
  bool idr = false;               // nal_unit_type 5 (an I picture)
  bool parameterSets = false;     // an SPS and a PPS ahead of the slices
  bool recoveryPoint = false;     // a recovery point SEI message
  size_t userDataSei = 0;         // an encoder's user-data SEI of this many payload bytes, ahead of the rest
  bool zeroUserData = false;      // that payload all zero bytes: emulation prevention in the unit
  uint32_t firstMbInSlice = 0;    // of the first slice
  bool sliceTypesAllSame = true;  // slice_type 5..9 instead of 0..4
  size_t sliceBytes = 400;        // slice data behind the header
};
ByteVector H264PictureBytes(const H264Picture& picture);

// With `sequenceHeader`, a sequence header and a GOP header come first.
ByteVector MpegVideoPictureBytes(PictureType type, bool sequenceHeader, size_t sliceBytes = 400);

// An advanced-profile frame: optionally a sequence header and an entry point ahead of it.
ByteVector Vc1FrameBytes(bool sequenceHeader, bool entryPoint, size_t frameBytes = 400);

// With `configuration`, a visual object sequence, a video object and a video
// object layer come first; with `gov`, a group of VOP header.
ByteVector Mpeg4VopBytes(PictureType type, bool configuration, bool gov, size_t vopBytes = 400);
