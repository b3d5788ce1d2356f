// One stream's timeline on its own: marks from delivered against raw
// timestamps, byte bins, and the thinning that keeps a large file's picture
// small without losing a byte or a mark.
#include "tools/stream_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int64_t kSecond = kUnitsPerSecond;

TEST(StreamTimelineTest, MarksWhereTheOffsetChangesAndWhereTheDeliveredStepIsOver29Seconds) {
  // pkt  delivered   raw          what happened
  //  10  1.00 s      1.00 s
  //  20  1.04 s      21.04 s      a splice, corrected: offset -20 s
  //  30  1.08 s      21.08 s
  //  40  4.08 s      24.08 s      a step of 3 s, left as it was
  //  50  7.07 s      27.07 s      2.99 s: over the threshold
  //  60  9.97 s      -            2.9 s exactly, and no raw timestamp
  //  70  10.01 s     30.01 s      same offset as before the gap
  StreamTimeline stream(256, 2, 0);
  const struct {
    int64_t index, delivered, raw;
    bool corrected, bigStep;
  } rows[] = {
      {10, 100, 100, false, false},   {20, 104, 2104, true, false}, {30, 108, 2108, false, false},
      {40, 408, 2408, false, true},   {50, 707, 2707, false, true}, {60, 997, -1, false, false},
      {70, 1001, 3001, false, false},
  };
  for (const auto& row : rows) {
    stream.AddDelivered(row.index, 184, row.delivered * kSecond / 100, 0.0);
    if (row.raw != -1) stream.AddRaw(row.index, row.raw * kSecond / 100);
  }
  stream.Finish();
  ASSERT_EQ(stream.Points().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].index);
    EXPECT_EQ(stream.Points()[i].corrected, rows[i].corrected);
    EXPECT_EQ(stream.Points()[i].bigStep, rows[i].bigStep);
  }
}

TEST(StreamTimelineTest, BytesGoToTheSecondOfTheirPesOrOfTheFilePosition) {
  StreamTimeline timed(256, 2, 0);
  timed.AddDelivered(0, 100, -1, 0.0);  // before the first timestamp: counted with it
  timed.AddDelivered(1, 184, 15 * kSecond / 10, 0.1);
  timed.AddDelivered(2, 184, -1, 0.2);
  timed.AddDelivered(3, 50, -kSecond / 2, 0.3);  // a negative clock falls in second -1
  timed.AddDelivered(4, 0, -1, 0.4);
  timed.Finish();
  EXPECT_EQ(timed.BytesBySecond(), (std::map<int64_t, int64_t>{{-1, 50}, {1, 468}}));

  StreamTimeline untimed(257, 3, 0);
  untimed.AddDelivered(0, 184, -1, 0.5);
  untimed.AddDelivered(1, 184, -1, 2.5);
  untimed.Finish();
  EXPECT_EQ(untimed.BytesBySecond(), (std::map<int64_t, int64_t>{{0, 184}, {2, 184}}));
}

TEST(StreamTimelineTest, DecimatedBinsKeepEveryByte) {
  std::map<int64_t, int64_t> bins;
  int64_t total = 0;
  for (int64_t s = 100; s < 10100; s += 3) total += bins[s] = s % 7 + 1;
  const RateSeries few = DecimateBins(bins, 100, 10100, 1000);
  EXPECT_EQ(few.secondsPerBin, 10);
  EXPECT_EQ(few.bytes.size(), 1000u);
  EXPECT_EQ(few.TotalBytes(), total);

  const RateSeries all = DecimateBins(bins, 100, 10100, 20000);
  EXPECT_EQ(all.secondsPerBin, 1);
  EXPECT_EQ(all.bytes.size(), 10000u);
  EXPECT_EQ(all.bytes[3], bins[103]);
  EXPECT_EQ(all.TotalBytes(), total);
}

TEST(StreamTimelineTest, ThinnedPointsStayFewAndKeepEveryMarkWithThePointBefore) {
  StreamTimeline stream(256, 2, 0);
  const int64_t count = 200000;
  for (int64_t i = 0; i < count; ++i) {
    // Steps of 40 ms, with three jumps of 30 s (two in a row).
    const int64_t jumps = (i >= 50000) + (i >= 50001) + (i >= 170123);
    stream.AddDelivered(i * 5, 184, i * 400000 + jumps * 30 * kSecond, 0.0);
  }
  stream.Finish();
  const std::vector<TimelinePoint>& points = stream.Points();
  const std::vector<size_t> drawn = PointsToDraw(points, 0, count * 5, 500);
  EXPECT_LE(drawn.size(), 2000u + 6u);
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_EQ(drawn.front(), 0u);
  EXPECT_EQ(drawn.back(), static_cast<size_t>(count - 1));
  size_t marks = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!points[i].bigStep) continue;
    ++marks;
    EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), i)) << i;
    EXPECT_TRUE(std::binary_search(drawn.begin(), drawn.end(), i - 1)) << i;
  }
  EXPECT_EQ(marks, 3u);
}

}  // namespace
