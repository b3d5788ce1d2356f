// The positioned scan for a packet of a PID whose PES header carries a DTS.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "demux/scan_for_timestamp.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

// Checks what ScanForTimestamp returns and where it leaves the packet index, over one small stream
// held in memory. Stream() builds the bytes, MemoryIo serves them through the host's callbacks and
// records the calls, and a table of cases runs at three packet sizes. The index is both input and
// output: a hit moves it to the packet found, while a miss or a failed seek leaves it at its
// starting value. Two further tests count the reads at the end of the file and make the
// positioning fail.
constexpr uint16_t kVideoPid = 0x101, kAudioPid = 0x102;

// pkt  pid    content
//  0   audio  PES, PTS 90000
//  1   video  PES, PTS 180000 DTS 174600
//  2   video  continuation
//  3   null
//  4   audio  PES, PTS 270000
//  5   video  PES, PTS only 360000
//  6   null
TsBuilder Stream(int packetSize) {
  TsBuilder ts(packetSize);
  // The payload sizes fix the packet numbers above: a header with PTS alone takes 14 bytes, so 170
  // more fill one packet's 184, while 19 + 300 = 319 bytes spill into a second packet, the
  // continuation at index 2.
  ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).PayloadBytes(170))
      .Pes(kVideoPid, PesBuilder().Pts(180000).Dts(174600).PayloadBytes(300))
      .NullPackets(1)
      .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(270000).PayloadBytes(170))
      .Pes(kVideoPid, PesBuilder().Unbounded().Pts(360000).PayloadBytes(170))
      .NullPackets(1);
  return ts;
}

constexpr ScanDirection kForward = ScanDirection::kForward;
constexpr ScanDirection kBackward = ScanDirection::kBackward;

struct ScanCase {
  const char* name;
  int64_t fromIndex;
  // Counts the starting packet too: from index 2, a count of 2 covers packets 2 and 3 and misses
  // the audio at 4, which a count of 3 reaches.
  int32_t maxCount;
  int32_t mediaKind;
  int32_t pid;
  ScanDirection direction;
  // In units of 100 ns, -1 when nothing is found: 174600 ticks of 90 kHz * 1000 / 9 = 19400000.
  int64_t dts;         // expected result
  int64_t foundIndex;  // expected index afterwards
};

// A PTS alone serves as the DTS for audio but not for video, so packet 5 gives 40000000 or -1
// depending on the media kind asked for, not on its PID.
constexpr ScanCase kScanCases[] = {
    {"forward, at once", 1, 10, kMediaVideo, kVideoPid, kForward, 19400000, 1},
    {"forward over other PIDs", 2, 10, kMediaAudio, kAudioPid, kForward, 30000000, 4},
    {"forward, video PTS alone is no DTS", 2, 10, kMediaVideo, kVideoPid, kForward, -1, 2},
    {"forward, the same parsed as audio", 2, 10, kMediaAudio, kVideoPid, kForward, 40000000, 5},
    {"forward, any PID", 2, 10, kMediaAudio, kAnyPid, kForward, 30000000, 4},
    {"forward, any PID as another kind", 0, 10, kMediaOther, kAnyPid, kForward, -1, 0},
    {"forward, beyond the count", 2, 2, kMediaAudio, kAudioPid, kForward, -1, 2},
    {"forward, just within the count", 2, 3, kMediaAudio, kAudioPid, kForward, 30000000, 4},
    {"forward into the end of the file", 5, 20, kMediaAudio, kAudioPid, kForward, -1, 5},
    {"backward, three earlier", 4, 10, kMediaVideo, kVideoPid, kBackward, 19400000, 1},
    {"backward, at once", 4, 10, kMediaAudio, kAudioPid, kBackward, 30000000, 4},
    {"backward, from the last packet", 6, 10, kMediaAudio, kAudioPid, kBackward, 30000000, 4},
    {"backward, ends at index 0", 3, 10, kMediaVideo, 0x1FFF, kBackward, -1, 3},
    {"backward, beyond the count", 4, 3, kMediaVideo, kVideoPid, kBackward, -1, 4},
};

TEST(ScanForTimestampTest, FindsTheNearestPacketWithADts) {
  for (int packetSize : {188, 192, 204}) {
    TsBuilder ts = Stream(packetSize);
    const int32_t start = static_cast<int32_t>(ts.SyncOffset(0));
    MemoryIo io(ts.Bytes());
    const IoCallbacks callbacks = io.Callbacks();
    for (const ScanCase& c : kScanCases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << packetSize << "-byte packets");
      int64_t index = c.fromIndex;
      // Drops the calls of the previous case, so that the seek check below sees this scan alone.
      io.ClearCalls();
      EXPECT_EQ(ScanForTimestamp(PacketCursor{&callbacks, packetSize, start}, TimestampScan{c.pid, c.mediaKind}, &index,
                                 c.maxCount, c.direction),
                c.dts);
      EXPECT_EQ(index, c.foundIndex);
      // No seek goes below the start of the file.
      for (const IoCall& call : io.calls) {
        if (call.kind == IoCall::kSeek) {
          // The memory host refuses negative positions, so a step back past packet 0 would show up
          // here as a non-zero result.
          EXPECT_EQ(call.result, 0);
        }
      }
    }
  }
}

// The first read that returns nothing ends a forward scan: the file ends there.
TEST(ScanForTimestampTest, ForwardStopsAtTheEndOfTheFile) {
  TsBuilder ts = Stream(188);
  MemoryIo io(ts.Bytes());
  const IoCallbacks callbacks = io.Callbacks();
  int64_t index = 6;
  // Keeps the count of 25 from ending the scan first, which would leave the end of the file
  // untested.
  ASSERT_LT(ts.PacketCount() - 6, 25);
  EXPECT_EQ(ScanForTimestamp(PacketCursor{&callbacks, 188, 0}, TimestampScan{kAudioPid, kMediaAudio}, &index, 25,
                             ScanDirection::kForward),
            -1);
  // One read for the null packet at index 6 and one that returns nothing: 7 - 6 + 1 = 2.
  EXPECT_EQ(io.CountOf(IoCall::kRead), ts.PacketCount() - 6 + 1);
  EXPECT_EQ(index, 6);
}

TEST(ScanForTimestampTest, FailsWithoutMovingTheIndex) {
  TsBuilder ts = Stream(188);
  MemoryIo io(ts.Bytes());
  const IoCallbacks callbacks = io.Callbacks();
  const PacketCursor cursor{&callbacks, 188, 0};
  const TimestampScan video{kVideoPid, kMediaVideo};

  io.failSeekAt = 1;  // the positioning seek
  // Packet 1 itself carries a video DTS, so only the failed seek can account for the -1.
  int64_t index = 1;
  EXPECT_EQ(ScanForTimestamp(cursor, video, &index, 10, ScanDirection::kForward), -1);
  EXPECT_EQ(index, 1);

  // Seeks are numbered across both scans: 1 failed above, 2 positions this scan on packet 4, and 3
  // steps back towards the DTS at packet 1.
  io.failSeekAt = 3;  // the first backward step
  index = 4;
  EXPECT_EQ(ScanForTimestamp(cursor, video, &index, 10, ScanDirection::kBackward), -1);
  EXPECT_EQ(index, 4);

  // An index whose byte offset does not fit 64 bits: no seek at all.
  io.failSeekAt = 0;
  io.ClearCalls();
  // The index itself fits, but times 188 it comes to about 1.88 times the 64-bit maximum.
  index = std::numeric_limits<int64_t>::max() / 100;
  EXPECT_EQ(ScanForTimestamp(cursor, video, &index, 10, ScanDirection::kForward), -1);
  EXPECT_EQ(index, std::numeric_limits<int64_t>::max() / 100);
  EXPECT_TRUE(io.calls.empty());
}

}  // namespace
