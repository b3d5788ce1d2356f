// The byte-rate estimate of the playing time.
#include "probe/duration_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/probe/probe_fixtures.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint64_t kSecond = 90000;  // 90 kHz ticks

struct Stamp {
  int packet;    // packet index of the PES start
  uint64_t dts;  // 90 kHz
};

// One-packet video PES packets at the given indexes (PTS 3600 ticks after the
// DTS, or PTS alone), null packets everywhere else.
ByteVector VideoFile(const std::vector<Stamp>& stamps, bool ptsOnly = false, uint16_t pid = kVideoPid) {
  TsBuilder ts(188);
  for (const Stamp& s : stamps) {
    ts.NullPackets(s.packet - ts.PacketCount());
    PesBuilder pes = PesBuilder().StreamId(0xE0).Pts(s.dts + 3600).PayloadBytes(100);
    if (!ptsOnly) pes.Dts(s.dts);
    ts.Pes(pid, pes);
  }
  return ts.Bytes();
}

DescriptionPtr VideoDescription() {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
  return desc;
}

double Estimate(const MediaFileDesc& desc, MemoryIo& io) {
  IoCallbacks callbacks = io.Callbacks();
  return EstimateDuration(desc, callbacks, 188, 0, 1.0);
}

// Timestamps one second apart with 5000 packets between them: 940000 bytes a
// second, so a 94,000,000-byte file plays 100 s. The position is restored.
TEST(DurationEstimateTest, ByteRateOverOneSecondGivesThePlayingTime) {
  auto desc = VideoDescription();
  ByteVector bytes = VideoFile({{0, kSecond}, {5000, 2 * kSecond}});
  MemoryIo io(bytes);
  io.SetGeneratedTail(94000000 - static_cast<int64_t>(bytes.size()), FillerPackets(0, 188));
  io.position = 12345;

  EXPECT_DOUBLE_EQ(Estimate(*desc, io), 100.0);
  EXPECT_EQ(io.position, 12345);
}

// A step backwards or over 3 s ends the measurement: that packet counts for
// the bytes (2000 packets), the time span ends before it (0.5 s): 752000
// bytes a second.
TEST(DurationEstimateTest, BackwardOrLargeStepEndsTheMeasurementEarly) {
  struct Case {
    const char* name;
    uint64_t thirdDts;
  };
  const Case cases[] = {{"step backwards", kSecond / 5}, {"step over 3 s", kSecond / 2 + 3 * kSecond + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = VideoDescription();
    ByteVector bytes = VideoFile({{0, 0}, {1000, kSecond / 2}, {2000, c.thirdDts}, {3000, 3 * kSecond}});
    MemoryIo io(bytes);
    io.SetGeneratedTail(75200000 - static_cast<int64_t>(bytes.size()), FillerPackets(0, 188));

    EXPECT_DOUBLE_EQ(Estimate(*desc, io), 100.0);
  }
}

TEST(DurationEstimateTest, NoEstimateWithoutTwoUsableDecodeTimestamps) {
  struct Case {
    const char* name;
    ByteVector bytes;
    bool audioOnly;
  };
  const Case cases[] = {
      {"video with PTS only", VideoFile({{0, 0}, {100, kSecond / 2}, {200, kSecond}}, /*ptsOnly=*/true), false},
      {"single timestamp", VideoFile({{0, 0}, {300, 0}}), false},  // no time between them
      {"only a backward step", VideoFile({{0, kSecond}, {300, 0}}), false},
      {"audio only, PTS headers", VideoFile({{0, 0}, {100, kSecond}}, /*ptsOnly=*/true, 0x101), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desc = NewDescription();
    AddProgram(*desc, 1);
    if (c.audioOnly)
      AddStream(*desc, 0, kMediaAudio, 0x101, FourCc("MP1A"));
    else
      AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
    MemoryIo io(c.bytes);
    io.SetGeneratedTail(1000000, FillerPackets(static_cast<int64_t>(c.bytes.size()), 188));

    EXPECT_EQ(Estimate(*desc, io), 0.0);
  }
}

// The measuring stream is the first program's first video stream: another
// PID's decode timestamps (here one that would end the measurement at once)
// do not count.
TEST(DurationEstimateTest, MeasuresTheFirstVideoStreamOnly) {
  auto desc = VideoDescription();
  TsBuilder ts(188);
  ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(3600).Dts(0).PayloadBytes(100));
  ts.Pes(0x200, PesBuilder().StreamId(0xE0).Pts(5 * kSecond + 3600).Dts(5 * kSecond).PayloadBytes(100));
  ts.NullPackets(4998);
  ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(kSecond + 3600).Dts(kSecond).PayloadBytes(100));
  ByteVector bytes = ts.Bytes();
  MemoryIo io(bytes);
  io.SetGeneratedTail(94000000 - static_cast<int64_t>(bytes.size()), FillerPackets(0, 188));

  EXPECT_DOUBLE_EQ(Estimate(*desc, io), 100.0);
}

// A window that is no positive number of 100 ns units measures nothing.
TEST(DurationEstimateTest, WindowOfNoLengthGivesNoEstimate) {
  for (double window : {0.0, -1.0, 1e-8, std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
    SCOPED_TRACE(window);
    auto desc = VideoDescription();
    MemoryIo io(VideoFile({{0, 0}, {100, kSecond}}));
    io.position = 77;
    IoCallbacks callbacks = io.Callbacks();

    EXPECT_EQ(EstimateDuration(*desc, callbacks, 188, 0, window), 0.0);
    EXPECT_EQ(io.CountOf(IoCall::kRead), 0);
    EXPECT_EQ(io.position, 77);
  }
}

}  // namespace
