// One damaged timestamp (a bit error in a PES header) must not shift the rest
// of its stream: every other packet is delivered as from the undamaged file,
// in mode 0 and in mode 1, on the reference PID, on the video PID and on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "tests/support/clocked_stream.h"

namespace {

using namespace clocked;

// Indexes of the packets whose bytes differ: the damaged PES headers.
std::set<int64_t> DamagedPackets(const ByteVector& clean, const ByteVector& damaged) {
  std::set<int64_t> indexes;
  for (size_t at = 0; at < clean.size(); at += 188)
    for (size_t i = at; i < at + 188; ++i)
      if (clean[i] != damaged[i]) indexes.insert(static_cast<int64_t>(at / 188));
  return indexes;
}

int64_t Gap(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// The damaged file's delivery against the clean one's: equal but at the
// damaged packets, and those no further off than the damage.
void ExpectOnlyDamagedPacketsDiffer(const std::vector<Delivered>& clean, const std::vector<Delivered>& damaged,
                                    const std::set<int64_t>& damagedPackets, int64_t damageUnits) {
  ASSERT_EQ(clean.size(), damaged.size());
  for (size_t i = 0; i < clean.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "packet " << clean[i].index << " pid " << clean[i].pid);
    ASSERT_EQ(clean[i].index, damaged[i].index);
    if (damagedPackets.count(clean[i].index)) {
      EXPECT_LE(Gap(clean[i].pts, damaged[i].pts), damageUnits);
      EXPECT_EQ(clean[i].dts == -1, damaged[i].dts == -1);
      if (clean[i].dts != -1) {
        EXPECT_LE(Gap(clean[i].dts, damaged[i].dts), damageUnits);
      }
    } else {
      EXPECT_EQ(clean[i].pts, damaged[i].pts);
      EXPECT_EQ(clean[i].dts, damaged[i].dts);
    }
  }
}

std::vector<Delivered> OfPid(const std::vector<Delivered>& all, int32_t pid) {
  std::vector<Delivered> kept;
  for (const Delivered& d : all)
    if (d.pid == pid) kept.push_back(d);
  return kept;
}

constexpr uint64_t kBit29 = uint64_t{1} << 29;
constexpr uint64_t kRaisedStart = kBit30 | 900000;  // bit 30 set: flipping it takes the clock back 3.3 h

struct DamageCase {
  const char* name;
  bool bFrames;
  uint64_t startTicks;
  std::vector<Damage> damages;
  std::vector<Splice> splices;
};

TEST(TimestampLookaheadTest, OneDamagedTimestampChangesOnlyItsOwnPacket) {
  const Splice kSplice{70 * kFrameTicks, 600 * 90000};  // 600 s forward, 2.8 s into the file
  // The last PES before the splice: video 68 (67 with B-frames, a P-frame) and audio 86.
  const DamageCase cases[] = {
      {"audio, the reference PID", false, 900000, {{kAudioPid, 40, kBit30}}, {}},
      {"video", false, 900000, {{kVideoPid, 30, kBit30}}, {}},
      {"video and audio", false, 900000, {{kVideoPid, 30, kBit30}, {kAudioPid, 38, kBit30}}, {}},
      {"damage backwards", false, kRaisedStart, {{kVideoPid, 30, kBit30}, {kAudioPid, 38, kBit30}}, {}},
      {"B-frames: a P-frame", true, 900000, {{kVideoPid, 31, kBit30}}, {}},
      {"B-frames: a B-frame", true, 900000, {{kVideoPid, 32, kBit30}}, {}},
      {"B-frames: P-frame and audio", true, 900000, {{kVideoPid, 31, kBit30}, {kAudioPid, 40, kBit30}}, {}},
      {"two in a row, unlike",
       false,
       900000,
       {{kVideoPid, 30, kBit30}, {kVideoPid, 31, kBit29}, {kAudioPid, 40, kBit29}, {kAudioPid, 41, kBit30}},
       {}},
      {"two in a row, alike",
       false,
       900000,
       {{kVideoPid, 30, kBit30}, {kVideoPid, 31, kBit30}, {kAudioPid, 40, kBit30}, {kAudioPid, 41, kBit30}},
       {}},
      {"the first PES of each", false, 900000, {{kVideoPid, 0, kBit30}, {kAudioPid, 0, kBit30}}, {}},
      {"B-frames: the first PES of each", true, 900000, {{kVideoPid, 0, kBit30}, {kAudioPid, 0, kBit30}}, {}},
      {"right before a splice", false, 900000, {{kVideoPid, 68, kBit30}, {kAudioPid, 86, kBit30}}, {kSplice}},
      {"B-frames, right before a splice", true, 900000, {{kVideoPid, 67, kBit30}, {kAudioPid, 86, kBit30}}, {kSplice}},
  };
  const int64_t damageUnits = static_cast<int64_t>(kBit30) * 1000 / 9 + 1;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamShape shape;
    shape.bFrames = c.bFrames;
    shape.startTicks = c.startTicks;
    shape.splices = c.splices;
    const ByteVector cleanBytes = BuildStream(shape);
    shape.damages = c.damages;
    const ByteVector damagedBytes = BuildStream(shape);
    const std::set<int64_t> damagedPackets = DamagedPackets(cleanBytes, damagedBytes);
    ASSERT_EQ(damagedPackets.size(), c.damages.size());

    const std::vector<Delivered> clean = ReadTimestamps(cleanBytes);
    {
      SCOPED_TRACE("mode 0");
      ExpectOnlyDamagedPacketsDiffer(clean, ReadTimestamps(damagedBytes), damagedPackets, damageUnits);
    }
    for (int32_t pid : {kVideoPid, kAudioPid}) {
      SCOPED_TRACE(testing::Message() << "mode 1, pid " << pid);
      ExpectOnlyDamagedPacketsDiffer(OfPid(clean, pid), ReadTimestamps(damagedBytes, pid), damagedPackets, damageUnits);
    }
  }
}

// After a seek the PID's first packet has no series behind it: the packet
// before it in the file tells a damaged first timestamp (the series goes on
// uncorrected, as in the clean file) from a splice right behind it (corrected,
// the streams stay in step).
TEST(TimestampLookaheadTest, AfterASeekThePacketBeforeTellsADamagedFirstTimestampFromASplice) {
  for (bool bFrames : {false, true}) {
    SCOPED_TRACE(bFrames ? "B-frames" : "PTS alone");
    StreamShape shape;
    shape.bFrames = bFrames;
    {
      SCOPED_TRACE("damaged first packets");
      const ByteVector cleanBytes = BuildStream(shape);
      shape.damages = {{kVideoPid, 31, kBit30}, {kAudioPid, 40, kBit30}};
      const ByteVector damagedBytes = BuildStream(shape);
      const int64_t seekIndex = std::min(PesStart(cleanBytes, kVideoPid, 31), PesStart(cleanBytes, kAudioPid, 40));
      ExpectOnlyDamagedPacketsDiffer(
          ReadTimestamps(cleanBytes, -1, 188, seekIndex), ReadTimestamps(damagedBytes, -1, 188, seekIndex),
          DamagedPackets(cleanBytes, damagedBytes), static_cast<int64_t>(kBit30) * 1000 / 9 + 1);
      shape.damages.clear();
    }
    {
      SCOPED_TRACE("a splice right behind the first packets");
      shape.splices = {{70 * kFrameTicks, 600 * 90000}};
      const ByteVector bytes = BuildStream(shape);
      const int64_t seekIndex = std::min(PesStart(bytes, kVideoPid, bFrames ? 69 : 68), PesStart(bytes, kAudioPid, 86));
      const std::vector<Delivered> delivered = ReadTimestamps(bytes, -1, 188, seekIndex);
      int64_t last[2] = {-1, -1};
      for (const Delivered& d : delivered) {
        const int which = d.pid == kVideoPid ? 0 : 1;
        if (last[which] != -1) {
          EXPECT_LE(Gap(DecodeTime(d), last[which]), 1200000) << "packet " << d.index;
        }
        last[which] = DecodeTime(d);
      }
      EXPECT_LE(Gap(last[0], last[1]), 1000000);  // in step at the end
    }
  }
}

}  // namespace
