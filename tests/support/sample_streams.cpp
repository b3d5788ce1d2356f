// Small, well-formed transport streams.
#include "tests/support/sample_streams.h"

namespace {

// MPEG-1 Layer II, 128 kbit/s, 48 kHz, stereo: one frame header and filler.
ByteVector AudioFrameBytes() {
  ByteVector frame = {0xFF, 0xFD, 0x84, 0x04};
  frame.resize(120, 0x55);
  return frame;
}

}  // namespace

// Only 0xEA selects the VC-1 bytes; every other stream type gets the MPEG-2 headers.
ByteVector VideoHeaderBytes(uint8_t streamType) {
  if (streamType == 0xEA) {
    return {0x00, 0x00, 0x01, 0x0F, 0xCA, 0x86, 0x0A, 0xF0, 0x8F, 0xF0, 0x48, 0x80,  // sequence header
            0x00, 0x00, 0x01, 0x0E, 0x48, 0x83, 0xA1, 0x20, 0x28, 0xC0,              // entry point
            0x00, 0x00, 0x01, 0x0D, 0x3C, 0x10, 0x20};                               // frame
  }
  // 720x576, 4:3, 25 frames per second.
  return {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x23, 0xFF, 0xFF, 0xE0, 0x18,
          0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40, 0x00, 0x00, 0x01, 0x00};
}

// The video PID is also passed as the PCR PID of the PMT.
TsBuilder& AppendTables(TsBuilder& ts, const ProgramShape& shape) {
  ts.Pat({{shape.programNumber, shape.pmtPid}});
  return ts.Pmt(shape.pmtPid, shape.programNumber, shape.videoPid,
                {{shape.videoType, shape.videoPid}, {shape.audioType, shape.audioPid}});
}

TsBuilder& AppendFrame(TsBuilder& ts, const ProgramShape& shape, int index) {
  // Audio PTS and video DTS share this value, and video is shown one step later. With the default
  // shape, index 2 gives 97200 for both and a video PTS of 100800.
  const uint64_t pts = shape.firstPts + static_cast<uint64_t>(index) * shape.ptsStep;
  ByteVector video = VideoHeaderBytes(shape.videoType);
  // Filler after the headers cycles through 200, 240, 280, 320 and 360 bytes, so PES sizes vary.
  // The value 0x33 cannot form a start code.
  video.resize(video.size() + 200 + static_cast<size_t>(index % 5) * 40, 0x33);
  ts.Pes(shape.videoPid,
         PesBuilder().StreamId(shape.videoType == 0xEA ? 0xFD : 0xE0).Pts(pts + shape.ptsStep).Dts(pts).Payload(video));
  return ts.Pes(shape.audioPid, PesBuilder().StreamId(0xC0).Pts(pts).Payload(AudioFrameBytes()));
}

ByteVector ProgramStream(const ProgramShape& shape) {
  TsBuilder ts(shape.packetSize);
  for (int i = 0; i < shape.frames; ++i) {
    // With 24 frames the tables come before frames 0, 8 and 16, so the stream opens with them.
    if (i % 8 == 0) AppendTables(ts, shape);
    AppendFrame(ts, shape, i);
  }
  return ts.Bytes();
}
