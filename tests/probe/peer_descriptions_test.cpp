// The peer check of the descriptions: GetFileInfo on the ffmpeg-made samples
// against what ffprobe reported for them (samples/golden, made with the
// samples by scripts/make-samples).
//
// What the figures mean: our startTime is a stream's first PES header
// timestamp, the DTS where the header has one and else the PTS, converted by
// t * 1000 / 9 (truncated); our duration is its last PES header timestamp
// minus the first, without the last frame's own length. The golden data holds
// the same two timestamps as first_pes_dts and last_pes_dts (ffprobe's own
// packets split audio PES packets into frames with timestamps of their own,
// so its last_dts can lie past the last PES header). Our frameCount is the
// duration times the frame rate, rounded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "plugin/exports.h"
#include "tests/probe/probe_fixtures.h"
#include "tests/support/memory_io.h"

namespace {

using nlohmann::json;

const std::string kSamples = std::string(TS_SOURCE_DIR) + "/samples/";

const char* const kSampleFiles[] = {"h264_aac.ts",     "mpeg2_mp2.ts",     "mpeg2_mp2_204.ts", "h264_ac3.m2ts",
                                    "two_programs.ts", "audio_only.ts",    "pts_only.ts",      "long.ts",
                                    "h264_ac3_dvb.ts", "h264_dts.m2ts",    "h264_aac_rtp.ts",  "h264_ac3_tag.ts"};

json Golden(const std::string& sample) {
  std::ifstream in(kSamples + "golden/" + sample + ".ffprobe.json", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return json::parse(text, nullptr, /*allow_exceptions=*/false);
}

DescriptionPtr Describe(const std::string& sample, PastEndSeek seek) {
  FileIo file(kSamples + sample);
  if (!file.IsOpen()) return nullptr;
  file.pastEndSeek = seek;
  return DescriptionPtr(GetFileInfoSupport()->GetFileInfo(file.Callbacks()));
}

struct Found {
  const ProgramDesc* program = nullptr;
  const StreamDesc* stream = nullptr;
};

Found StreamOfPid(const MediaFileDesc& desc, int32_t pid) {
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    for (int32_t i = 0; i < program.videoCount; ++i)
      if (program.videoStreams[i].pid == pid) return {&program, &program.videoStreams[i]};
    for (int32_t i = 0; i < program.audioCount; ++i)
      if (program.audioStreams[i].pid == pid) return {&program, &program.audioStreams[i]};
  }
  return {};
}

int64_t StartTimeOf(int64_t ticks) { return ticks * 1000 / 9; }

// One sample's description against ffprobe's figures.
void ExpectAgreesWithFfprobe(const char* sample, PastEndSeek seek) {
  const json golden = Golden(sample);
  ASSERT_FALSE(golden.is_discarded());
  DescriptionPtr desc = Describe(sample, seek);
  ASSERT_NE(desc, nullptr);

  int32_t streams = 0;
  for (int32_t p = 0; p < desc->programCount; ++p)
    streams += desc->programs[p].videoCount + desc->programs[p].audioCount;
  EXPECT_EQ(streams, static_cast<int32_t>(golden["streams"].size())) << "one stream for each of ffprobe's";

  double longest = 0.0;
  for (const json& peer : golden["streams"]) {
    SCOPED_TRACE("pid " + peer["pid"].dump());
    const Found found = StreamOfPid(*desc, peer["pid"].get<int32_t>());
    ASSERT_NE(found.stream, nullptr);
    const StreamDesc& ours = *found.stream;

    const int64_t first = peer["first_pes_dts"], last = peer["last_pes_dts"];
    const double span = static_cast<double>(last - first) / 90000.0;
    EXPECT_EQ(ours.startTime, StartTimeOf(first));
    EXPECT_DOUBLE_EQ(ours.duration, span);
    EXPECT_EQ(ours.streamFlags, 0u);
    longest = std::max(longest, span);

    int64_t earliest = INT64_MAX;
    for (const json& other : golden["streams"])
      if (other["program"] == peer["program"]) earliest = std::min(earliest, StartTimeOf(other["first_pes_dts"]));
    EXPECT_EQ(ours.relativeStart, StartTimeOf(first) - earliest);

    if (peer["codec_type"] == "video") {
      ASSERT_EQ(ours.mediaKind, kMediaVideo);
      EXPECT_EQ(ours.videoParams[0], peer["width"].get<uint32_t>());
      EXPECT_EQ(ours.videoParams[1], peer["height"].get<uint32_t>());
      const std::string rate = peer["r_frame_rate"];
      const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
      EXPECT_DOUBLE_EQ(ours.frameRate, fps);
      EXPECT_EQ(ours.frameCount, static_cast<int32_t>(span * fps + 0.5));
    } else {
      ASSERT_EQ(ours.mediaKind, kMediaAudio);
      EXPECT_EQ(ours.audioParams[0], peer["sample_rate"].get<uint32_t>());
      EXPECT_EQ(ours.audioParams[1], peer["channels"].get<uint32_t>());
      EXPECT_DOUBLE_EQ(ours.audioDuration, span);
      EXPECT_EQ(found.program->firstAudioPid, found.program->audioStreams[0].pid);
    }
  }
  EXPECT_DOUBLE_EQ(desc->duration, longest);
}

// Over a host whose seek accepts positions past the end, as stdio's does, and
// over one that refuses them, as the tool's does: the same figures.
TEST(PeerDescriptionsTest, StreamsAgreeWithFfprobe) {
  for (const char* sample : kSampleFiles) {
    for (PastEndSeek seek : kBothPastEndSeeks) {
      SCOPED_TRACE(testing::Message() << sample << ", " << NameOf(seek));
      ExpectAgreesWithFfprobe(sample, seek);
    }
  }
}

}  // namespace
