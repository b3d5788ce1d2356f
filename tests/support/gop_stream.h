// A video stream in groups of pictures and an audio PID beside it, written
// as broadcast multiplexers write them, for the tests of where a time seek
// lands: 25 pictures a second of H.264 or MPEG-2 video whose pictures carry
// real picture headers (tests/support/picture_bytes), key pictures that are
// IDR pictures, recovery points or plain I pictures (open GOPs), with or
// without B-frames (video without them carrying a PTS alone), audio frames
// of 32 ms interleaved packet by packet, the clock anywhere in 0 .. 2^33.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/ts_builder.h"

namespace gop {

constexpr uint16_t kVideoPid = 0x101, kAudioPid = 0x102;
constexpr uint64_t kFrameTicks = 3600;  // 40 ms
constexpr uint64_t kAudioTicks = 2880;  // 32 ms

enum class Codec { kH264, kMpeg2 };
// How an H.264 GOP begins: an IDR picture, an I picture behind a recovery
// point SEI (the open GOPs of broadcast), or an I picture alone.
enum class KeyStyle { kIdr, kRecoveryPoint, kISlice };

struct Shape {
  Codec codec = Codec::kH264;
  KeyStyle keys = KeyStyle::kIdr;
  int gopFrames = 50;  // 2 s
  bool bFrames = false;
  int frames = 500;  // 20 s
  uint64_t startTicks = 900000;
  bool audio = true;
  size_t keyBytes = 6000;    // elementary-stream bytes of a key picture
  size_t otherBytes = 1500;  // of any other
  // An encoder's user-data SEI of this many bytes ahead of the first slice of
  // every H.264 picture: the slice header then lies beyond the PES's first packet.
  size_t userDataSei = 0;
  // Pictures of a GOP begun before the recording, ahead of its first key frame.
  int leadingFrames = 0;
  // A PAT and a PMT first, as a recording begins.
  bool tables = false;
};

struct Picture {
  int64_t packetIndex;  // of the packet that begins its PES
  bool key;
  int64_t decodeTime;  // 100 ns, on the stream's clock run on without wrap
  int64_t pts, dts;    // as the read path delivers them after a seek (raw, low 32 bits); dts -1 when none
};

struct File {
  ByteVector bytes;
  std::vector<Picture> pictures;  // in file order
  double duration;                // seconds, as a probe would give it
};

File Build(const Shape& shape);

// The picture whose PES a seek to `position` (100 ns from the stream's first
// decode time) should begin with: the last key picture at or before the
// target; null when none is.
const Picture* KeyPictureAtOrBefore(const File& file, int64_t position);

}  // namespace gop
