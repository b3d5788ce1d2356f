// Small, well-formed transport streams for tests and fuzz seeds: one program
// with a video and an audio stream, PAT and PMT repeated, PES packets with
// steady timestamps and codec headers that a decoder manager can read.
#pragma once

#include <cstdint>

#include "tests/support/ts_builder.h"

struct ProgramShape {
  int packetSize = 188;
  int frames = 24;            // video PES packets, each followed by an audio one
  uint64_t firstPts = 90000;  // 90 kHz ticks of the first video frame
  uint64_t ptsStep = 3600;    // 25 frames per second
  uint8_t videoType = 0x02;   // MPEG-2 video; 0xEA gives a VC-1 stream
  uint8_t audioType = 0x03;   // MPEG-1 audio
  uint16_t pmtPid = 0x100;
  uint16_t videoPid = 0x101;
  uint16_t audioPid = 0x102;
  uint16_t programNumber = 1;
};

// The PAT and the PMT of the program.
TsBuilder& AppendTables(TsBuilder& ts, const ProgramShape& shape);
// Frame `index` of the video stream and the audio frame that goes with it.
TsBuilder& AppendFrame(TsBuilder& ts, const ProgramShape& shape, int index);
// Tables, then every frame, with the tables repeated every 8 frames.
ByteVector ProgramStream(const ProgramShape& shape);

// The elementary-stream bytes that open the first video frame: an MPEG-2
// sequence header, or for VC-1 a sequence header, an entry point and a frame.
ByteVector VideoHeaderBytes(uint8_t streamType);
