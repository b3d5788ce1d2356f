// The probe's start times and durations when one timestamp near the start or
// near the end of a stream is damaged (a bit error in a PES header): the
// description is the clean file's but for the damaged frame itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "probe/probe_file.h"
#include "tests/support/clocked_stream.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"

namespace {

using namespace clocked;

struct Described {
  double fileDuration = 0;
  double duration[2] = {0, 0};  // video, audio
  int64_t startTime[2] = {0, 0};
  uint32_t streamFlags[2] = {0, 0};
};

Described Describe(const ByteVector& bytes) {
  MemoryIo io(bytes);
  MediaFileDesc* desc = nullptr;
  {
    StdoutCapture capture;  // the table dumps
    desc = ProbeFile(io.Callbacks(), nullptr, nullptr);
  }
  Described d;
  if (!desc) return d;
  d.fileDuration = desc->duration;
  const ProgramDesc& program = desc->programs[0];
  for (int which = 0; which < 2; ++which) {
    if ((which == 0 ? program.videoCount : program.audioCount) < 1) continue;
    const StreamDesc& stream = which == 0 ? program.videoStreams[0] : program.audioStreams[0];
    d.duration[which] = stream.duration;
    d.startTime[which] = stream.startTime;
    d.streamFlags[which] = stream.streamFlags;
  }
  DescRelease(desc);
  return d;
}

// 40 s of video and audio. Before the mend, with video carrying DTS, the
// byte-rate plausibility test caught the damaged last timestamps and a damaged
// first audio timestamp (the span replaced by the estimate, 40.15 s), never a
// start time; a damaged first video DTS spoilt the estimate itself, and video
// with a PTS alone gives none, so those spans were 11970 s or 35831 s.
TEST(DamagedTimestampsTest, OneDamagedTimestampNearEitherEndLeavesTheDescriptionAlone) {
  constexpr int kLastVideo = 999, kLastAudio = 1250;
  constexpr uint64_t kBitSet = kBit30 | 900000;  // flipping bit 30 takes the clock back 3.3 h
  struct Case {
    const char* name;
    uint64_t start;
    Damage damage;
  };
  const Case cases[] = {
      {"first video PES, +3.3 h", 900000, {kVideoPid, 0, kBit30}},
      {"first video PES, -3.3 h", kBitSet, {kVideoPid, 0, kBit30}},
      {"first audio PES, +3.3 h", 900000, {kAudioPid, 0, kBit30}},
      {"first audio PES, -3.3 h", kBitSet, {kAudioPid, 0, kBit30}},
      {"last video PES, +3.3 h", 900000, {kVideoPid, kLastVideo, kBit30}},
      {"last video PES, -3.3 h", kBitSet, {kVideoPid, kLastVideo, kBit30}},
      {"last audio PES, +3.3 h", 900000, {kAudioPid, kLastAudio, kBit30}},
      {"last audio PES, -3.3 h", kBitSet, {kAudioPid, kLastAudio, kBit30}},
  };
  for (bool bFrames : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (bFrames ? ", B-frames" : ", PTS alone"));
      StreamShape shape;
      shape.bFrames = bFrames;
      shape.startTicks = c.start;
      shape.frames = 1000;
      const Described clean = Describe(BuildStream(shape, 188, true));
      ASSERT_NEAR(clean.fileDuration, 40.0, 0.05);
      shape.damages = {c.damage};
      const Described damaged = Describe(BuildStream(shape, 188, true));

      // The damaged frame itself is passed over: one frame's worth of difference at most.
      EXPECT_NEAR(damaged.fileDuration, clean.fileDuration, 0.05);
      for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "video" : "audio");
        EXPECT_NEAR(damaged.duration[which], clean.duration[which], 0.05);
        EXPECT_LE(std::llabs(damaged.startTime[which] - clean.startTime[which]), 400000);
        EXPECT_EQ(damaged.streamFlags[which], 0u);
      }
    }
  }
}

}  // namespace
