// Bit rates, duration pruning, the file duration, inherited durations and
// relative starts, on descriptions built in code.
#include "probe/durations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "probe/packet_timestamp.h"
#include "tests/probe/probe_fixtures.h"

namespace {

// Sum and maximum differ in the first case: 4000000 + 192000 + 128000 = 4320000 for the first
// program, and the file takes that, not the 5320000 of both programs together.
TEST(BitRatesTest, ProgramsSumTheirStreamsAndTheFileTakesTheLargest) {
  struct Case {
    const char* name;
    int32_t rates[2][3];  // per program: video, audio, audio
    int32_t program[2];
    int32_t file;
  };
  // In the last case the streams add up to 4000000001. Cut to its low 32 bits that is -294967295,
  // and the file's maximum would then be the other program's 5, so the clamp to 2147483647 has to
  // come before the comparison.
  const Case cases[] = {
      {"sums and the largest", {{4000000, 192000, 128000}, {1000000, 0, 0}}, {4320000, 1000000}, 4320000},
      {"none reported", {{0, 0, 0}, {0, 0, 0}}, {0, 0}, 0},
      {"beyond 32 bits saturates", {{2000000000, 2000000000, 1}, {5, 0, 0}}, {2147483647, 5}, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = NewDescription();
    for (int p = 0; p < 2; ++p) {
      AddProgram(*desc, static_cast<uint32_t>(p + 1));
      AddStream(*desc, p, kMediaVideo, 0x100, FourCc("MP2V")).bitRate = c.rates[p][0];
      AddStream(*desc, p, kMediaAudio, 0x101, FourCc("MP1A")).bitRate = c.rates[p][1];
      AddStream(*desc, p, kMediaAudio, 0x102, FourCc("MP1A")).bitRate = c.rates[p][2];
    }
    ComputeBitRates(*desc);
    EXPECT_EQ(desc->programs[0].bitRate, c.program[0]);
    EXPECT_EQ(desc->programs[1].bitRate, c.program[1]);
    EXPECT_EQ(desc->bitRate, c.file);
  }
}

// Timings for the streams of `desc`, in stream order.
StreamTimings TimingsOf(const MediaFileDesc& desc, const std::vector<StreamTiming>& inOrder) {
  // The list replaces the whole vector, so it needs one entry for each stream, program by program,
  // and `desc` must already hold its streams.
  StreamTimings timings(desc);
  timings.InStreamOrder() = inOrder;
  return timings;
}

constexpr StreamTiming kNoFirst{};
// The flag, not the tick count, says that a first timestamp exists: FirstOnly(0) is a stream
// starting at tick 0, unlike kNoFirst. The span's own flag stays unset.
StreamTiming FirstOnly(uint32_t ticks) { return StreamTiming{true, ticks}; }
StreamTiming Spanned(double span) { return StreamTiming{true, 90000, true, span}; }

// No first timestamp, or a span under a millisecond, is no duration: the
// stream goes with its timing, the streams behind it move down, and a program
// left empty goes too.
TEST(DurationPruningTest, RemovesStreamsWithoutDurationAndEmptiedPrograms) {
  struct Case {
    const char* name;
    // Given to two streams: the first of program 1 and the only one of program 2, so one case
    // covers both a removal within a list and an emptied program.
    StreamTiming timing;
    bool kept;
  };
  const Case cases[] = {
      {"no first timestamp", kNoFirst, false},
      {"a span of 0", Spanned(0.0), false},
      {"just above 0", Spanned(0.0005), false},
      {"one millisecond", Spanned(0.001), true},
      {"first timestamp, no span", FirstOnly(900000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = NewDescription();
    AddProgram(*desc, 1);
    AddProgram(*desc, 2);
    AddStream(*desc, 0, kMediaAudio, 0x101, FourCc("MP1A"));
    AddStream(*desc, 0, kMediaAudio, 0x102, FourCc("MP1A"));
    AddStream(*desc, 0, kMediaAudio, 0x103, FourCc("MP1A"));
    AddStream(*desc, 1, kMediaVideo, 0x200, FourCc("MP2V"));
    // 0x102 goes in every case and 0x103 stays. When 0x101 goes too, two neighbours are removed in
    // one pass; a loop that stepped on after a removal would skip 0x102, which has just moved into
    // the freed place.
    StreamTimings timings = TimingsOf(*desc, {c.timing, kNoFirst, Spanned(12.0), c.timing});

    EXPECT_TRUE(PruneStreamsWithoutDuration(*desc, timings));

    const ProgramDesc& first = desc->programs[0];
    // Fatal on a mismatch, because the count is used as an index below.
    ASSERT_EQ(first.audioCount, c.kept ? 2 : 1);
    EXPECT_EQ(first.audioStreams[first.audioCount - 1].pid, 0x103);
    EXPECT_EQ(first.audioStreams[0].pid, c.kept ? 0x101 : 0x103);
    ASSERT_EQ(desc->programCount, c.kept ? 2 : 1);
    EXPECT_EQ(desc->programs[desc->programCount - 1].programNumber, c.kept ? 2u : 1u);
    // The timings still follow the streams.
    ASSERT_EQ(timings.InStreamOrder().size(), c.kept ? 3u : 1u);
    // Only 0x103 was given a span of 12 s, so finding it here shows that the timing moved down
    // together with its stream.
    EXPECT_EQ(timings.Of(first.audioStreams[first.audioCount - 1])->span, 12.0);
  }
}

TEST(DurationPruningTest, FailsWhenNoProgramKeepsAStream) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddProgram(*desc, 2);
  AddStream(*desc, 0, kMediaVideo, 0x100, FourCc("MP2V"));
  AddStream(*desc, 1, kMediaAudio, 0x101, FourCc("MP1A"));
  // The two ways to have no duration, one for each program: no first timestamp, and a span of 0.2
  // ms.
  StreamTimings timings = TimingsOf(*desc, {kNoFirst, Spanned(0.0002)});

  EXPECT_FALSE(PruneStreamsWithoutDuration(*desc, timings));
  // Failure does not restore the description: the programs are already gone when false comes back.
  EXPECT_EQ(desc->programCount, 0);
}

TEST(SettleDurationsTest, FileDurationAndDurationsInheritedFromIt) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddProgram(*desc, 2);
  AddStream(*desc, 0, kMediaVideo, 0x100, FourCc("MP2V")).frameRate = 25.0;
  AddStream(*desc, 0, kMediaAudio, 0x101, FourCc("MP1A"));
  AddStream(*desc, 0, kMediaAudio, 0x102, FourCc("MP1A"));
  AddStream(*desc, 1, kMediaVideo, 0x200, FourCc("MP2V"));
  AddStream(*desc, 1, kMediaVideo, 0x201, FourCc("MP2V"));
  // In order: 0x100, 0x101 and 0x102 of program 1, then 0x200 and 0x201 of program 2. Each program
  // has one stream without a span.
  const StreamTimings timings =
      TimingsOf(*desc, {Spanned(10.0), FirstOnly(900000), Spanned(9.5), Spanned(30.0), FirstOnly(0)});

  SettleDurationsAndStarts(*desc, timings);

  // Program durations have to be settled before streams inherit: if 0x101 already had the file's
  // 30 s, this program would come out at 30 instead of 10.
  EXPECT_EQ(desc->programs[0].duration, 10.0) << "a stream without a span does not count";
  EXPECT_EQ(desc->programs[1].duration, 30.0);
  EXPECT_EQ(desc->duration, 30.0);
  // Streams with a first timestamp but no span take the file's duration.
  const StreamDesc& inheritedAudio = Audio(*desc, 0, 0);
  EXPECT_EQ(inheritedAudio.duration, 30.0);
  // The value 3 appears on both streams with an inherited duration, while streams with a span of
  // their own keep 0.
  EXPECT_EQ(inheritedAudio.streamFlags, 3u);
  EXPECT_EQ(inheritedAudio.audioDuration, 0.0) << "left as it was";
  // 900000 ticks of 90 kHz are 10 s, or 100000000 units of 100 ns.
  EXPECT_EQ(inheritedAudio.startTime, 100000000) << "from its first timestamp";
  const StreamDesc& inheritedVideo = Video(*desc, 1, 1);
  EXPECT_EQ(inheritedVideo.duration, 30.0);
  EXPECT_EQ(inheritedVideo.streamFlags, 3u);
  EXPECT_EQ(inheritedVideo.frameCount, 0) << "left as it was";
  EXPECT_EQ(inheritedVideo.startTime, 0);
  // Streams with a span take it, with their frame count or audio duration.
  EXPECT_EQ(Video(*desc, 0).duration, 10.0);
  EXPECT_EQ(Video(*desc, 0).streamFlags, 0u);
  // 10 s at 25 frames a second.
  EXPECT_EQ(Video(*desc, 0).frameCount, 250);
  EXPECT_EQ(Video(*desc, 0).audioDuration, 0.0);
  EXPECT_EQ(Audio(*desc, 0, 1).duration, 9.5);
  EXPECT_EQ(Audio(*desc, 0, 1).audioDuration, 9.5);
  EXPECT_EQ(Audio(*desc, 0, 1).streamFlags, 0u);
}

TEST(SettleDurationsTest, StartsRelativeToTheProgramsEarliestAndFirstAudioPid) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddProgram(*desc, 2);
  AddStream(*desc, 0, kMediaVideo, 0x100, FourCc("MP2V")).startTime = 9450000;
  AddStream(*desc, 0, kMediaAudio, 0x101, FourCc("MP1A")).startTime = 9000000;
  AddStream(*desc, 0, kMediaAudio, 0x102, FourCc("MP1A")).startTime = 9900000;
  // Taken across both programs, this would be the earliest start and would turn the first video's
  // 450000 into 9449900.
  AddStream(*desc, 1, kMediaVideo, 0x200, FourCc("MP2V")).startTime = 100;  // another clock
  // A marker that is no stream's PID, so an overwritten value can be told from one left alone.
  for (int32_t p = 0; p < 2; ++p) desc->programs[p].firstAudioPid = 0x777;
  const StreamTimings timings = TimingsOf(*desc, {Spanned(5.0), Spanned(5.0), Spanned(5.0), Spanned(5.0)});

  SettleDurationsAndStarts(*desc, timings);

  // The earliest start in program 1 is the audio's 9000000, not the video's: 9450000 - 9000000 =
  // 450000, and the second audio stream gets 9900000 - 9000000 = 900000.
  EXPECT_EQ(Video(*desc, 0).relativeStart, 450000);
  EXPECT_EQ(Audio(*desc, 0, 0).relativeStart, 0);
  EXPECT_EQ(Audio(*desc, 0, 1).relativeStart, 900000);
  EXPECT_EQ(Video(*desc, 1).relativeStart, 0);
  EXPECT_EQ(Video(*desc, 0).startTime, 9450000) << "a start time already set stays";
  EXPECT_EQ(desc->programs[0].firstAudioPid, 0x101);
  EXPECT_EQ(desc->programs[1].firstAudioPid, 0x777) << "a program without audio keeps its value";
}

}  // namespace
