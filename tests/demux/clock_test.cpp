// The clock's wrap at 2^32: differences modulo the wrap, and streams whose
// clock crosses 2^32 or 2^33 read through the whole read path.
#include "packet/clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/clocked_stream.h"

namespace {

using namespace clocked;

TEST(ClockWrapTest, DifferencesAreTakenModuloTheWrap) {
  struct Case {
    const char* name;
    int64_t a, b, difference;
  };
  const Case cases[] = {
      {"plain", 500, 200, 300},
      {"across the wrap forward", 100, kClockWrap - 200, 300},
      {"across the wrap backward", kClockWrap - 200, 100, -300},
      {"half a wrap stays", kClockWrap / 2, 0, kClockWrap / 2},
      {"beyond half a wrap goes round", kClockWrap / 2 + 10, 0, kClockWrap / 2 + 10 - kClockWrap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrappedDifference(c.a, c.b), c.difference);
  }
}

// Whatever the clock crosses, every packet is delivered where the clock run
// on from the start puts it: continuous, video and audio in step, every PTS
// next to its DTS; in mode 1 as in mode 0.
TEST(ClockWrapTest, StreamsCrossing2To32And2To33StayContinuousAndInStep) {
  const uint64_t kTwoSeconds = 2 * 90000;
  struct Case {
    const char* name;
    uint64_t start;
    bool bFrames;
  };
  const Case cases[] = {
      {"2^32 with B-frames", (uint64_t{1} << 32) - kTwoSeconds, true},
      {"2^33 with B-frames", kClock - kTwoSeconds, true},
      {"2^32, PTS alone", (uint64_t{1} << 32) - kTwoSeconds, false},
      {"2^33, PTS alone", kClock - kTwoSeconds, false},
      // The first frames' PTS have wrapped, their DTS not yet.
      {"2^32 between a PTS and its DTS", (uint64_t{1} << 32) - 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamShape shape;
    shape.startTicks = c.start;
    shape.bFrames = c.bFrames;
    const ByteVector bytes = BuildStream(shape);
    const std::vector<Delivered> delivered = ReadTimestamps(bytes);
    ASSERT_EQ(delivered.size(), Timeline(shape).size());
    int64_t ptsDtsGap = 0;
    const InStep worst = MeasureAgainstContinuousClock(shape, delivered, &ptsDtsGap);
    EXPECT_LE(worst.video, 1);  // the wrap in 100 ns is rounded down by 0.44
    EXPECT_LE(worst.audio, 1);
    EXPECT_LE(ptsDtsGap, 60000000);
    for (int32_t pid : {kVideoPid, kAudioPid}) {
      SCOPED_TRACE(testing::Message() << "mode 1, pid " << pid);
      std::vector<Delivered> ofPid;
      for (const Delivered& d : delivered)
        if (d.pid == pid) ofPid.push_back(d);
      const std::vector<Delivered> alone = ReadTimestamps(bytes, pid);
      ASSERT_EQ(alone.size(), ofPid.size());
      for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(alone[i].pts, ofPid[i].pts);
        EXPECT_EQ(alone[i].dts, ofPid[i].dts);
      }
    }
  }
}

}  // namespace
