// The last-timestamp scan: spans from the end of the file, the plausibility
// test against the estimate, the forward windows and lost sync near the end.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "probe/durations.h"
#include "probe/last_timestamps.h"
#include "probe/packet_timestamp.h"
#include "tests/probe/probe_fixtures.h"
#include "tests/support/log_lines.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;
constexpr uint64_t kSecond = 90000;

// A description with the timings that the first-timestamp scan leaves.
struct Marked {
  DescriptionPtr desc;
  StreamTimings timings;
};

// Every stream of `desc` with its first timestamp, in stream order.
Marked WithFirstTimestamps(DescriptionPtr desc, const std::vector<uint32_t>& firsts) {
  StreamTimings timings(*desc);
  for (size_t i = 0; i < firsts.size(); ++i) timings.InStreamOrder().at(i) = StreamTiming{true, firsts[i]};
  return Marked{std::move(desc), std::move(timings)};
}

// A video stream at 25 frames a second and an audio stream.
Marked MarkedStreams(uint32_t videoFirst, uint32_t audioFirst) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V")).frameRate = 25.0;
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP1A"));
  return WithFirstTimestamps(std::move(desc), {videoFirst, audioFirst});
}

PesBuilder VideoPes(uint64_t ticks) { return PesBuilder().StreamId(0xE0).Pts(ticks).PayloadBytes(100); }
PesBuilder AudioPes(uint64_t ticks) { return PesBuilder().StreamId(0xC0).Pts(ticks).PayloadBytes(100); }

struct ScanRun {
  std::string output;
  int fullReads = 0;
};

// The scan, after which the description takes the settled figures, as the
// probe's last step writes them, unless `settle` is false.
ScanRun Scan(Marked& marked, MemoryIo& io, int32_t packetSize, int64_t startOffset, double estimate,
             bool settle = true) {
  uint8_t packet[4096] = {};
  IoCallbacks callbacks = io.Callbacks();
  ScanRun run;
  StdoutCapture capture;
  ScanLastTimestamps(*marked.desc, marked.timings, callbacks, packet, packetSize, startOffset, io.Size(), estimate);
  if (settle) SettleDurationsAndStarts(*marked.desc, marked.timings);
  run.output = capture.Text();
  for (const IoCall& c : io.calls)
    if (c.kind == IoCall::kRead && c.b == packetSize) ++run.fullReads;
  return run;
}

TEST(LastTimestampsTest, SpansFromTheLastTimestampAgainstTheEstimate) {
  struct Case {
    const char* name;
    uint64_t first, last;  // 90 kHz; the last may carry bit 32, which the clock drops
    double estimate;
    double duration;
    int32_t frameCount;
    const char16_t* log;  // or null
  };
  const Case cases[] = {
      {"40 s, not above five times 10 s", kSecond, 41 * kSecond, 10.0, 40.0, 1000, nullptr},
      {"100 s, replaced by 10 s", kSecond, 101 * kSecond, 10.0, 10.0, 250,
       u"***time stamp length:100.00 sec, modified time:10.00 sec"},
      {"100 s, no estimate to compare with", kSecond, 101 * kSecond, 0.0, 100.0, 2500, nullptr},
      {"clock wraps between first and last", 0x100000000 - 2 * kSecond, 0x100000000 + 3 * kSecond, 0.0, 5.0, 125,
       nullptr},
      {"last equals first", kSecond, kSecond, 10.0, 0.0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(188);
    ts.Pes(kVideoPid, VideoPes(c.first))
        .Pes(kAudioPid, AudioPes(kSecond))
        .NullPackets(40)
        .Pes(kAudioPid, AudioPes(21 * kSecond))
        .NullPackets(5)
        .Pes(kVideoPid, VideoPes(c.last))
        .NullPackets(5);
    Marked marked = MarkedStreams(static_cast<uint32_t>(c.first), kSecond);
    MediaFileDesc* desc = marked.desc.get();
    MemoryIo io(ts.Bytes());
    LogLines log;

    Scan(marked, io, 188, 0, c.estimate);

    EXPECT_DOUBLE_EQ(Video(*desc).duration, c.duration);
    EXPECT_EQ(Video(*desc).frameCount, c.frameCount);
    EXPECT_EQ(Video(*desc).audioDuration, 0.0);
    EXPECT_DOUBLE_EQ(Audio(*desc).duration, 20.0);
    EXPECT_DOUBLE_EQ(Audio(*desc).audioDuration, 20.0);
    EXPECT_EQ(Audio(*desc).frameCount, 0);
    if (c.log) {
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], c.log);
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// The last packet of a file of 192-byte units has no prefix behind it; its
// 188 bytes are there all the same, and its timestamp counts.
TEST(LastTimestampsTest, LastPacketOfEveryFramingIsRead) {
  for (int packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    TsBuilder ts(packetSize);
    ts.Pes(kVideoPid, VideoPes(kSecond)).Pes(kAudioPid, AudioPes(kSecond)).NullPackets(20);
    ts.Pes(kAudioPid, AudioPes(4 * kSecond)).Pes(kVideoPid, VideoPes(3 * kSecond));
    Marked marked = MarkedStreams(kSecond, kSecond);
    MediaFileDesc* desc = marked.desc.get();
    MemoryIo io(ts.Bytes());

    Scan(marked, io, packetSize, static_cast<int64_t>(ts.SyncOffset(0)), 0.0);

    EXPECT_DOUBLE_EQ(Video(*desc).duration, 2.0);
    EXPECT_DOUBLE_EQ(Audio(*desc).duration, 3.0);
  }
}

// A file whose audio has timestamps only at its start, too far up for the
// scan: after the backward run every forward window ends without it, each
// with its line, and after the ninth the scan gives up. The audio stays
// without a span and later takes the file's duration.
TEST(LastTimestampsTest, NineForwardWindowsThenTheStreamTakesTheFileDuration) {
  constexpr int64_t kPackets = 110000;
  TsBuilder head(188);
  head.Pes(kVideoPid, VideoPes(kSecond)).Pes(kAudioPid, AudioPes(kSecond));
  const ByteVector lastPacket = TsBuilder(188).Pes(kVideoPid, VideoPes(601 * kSecond)).Bytes();
  ASSERT_EQ(lastPacket.size(), 188u);
  const ByteVector bytes = head.Bytes();
  MemoryIo io(bytes);
  const int64_t lastAt = (kPackets - 1) * 188;
  auto filler = FillerPackets(0, 188);
  io.SetGeneratedTail(kPackets * 188 - static_cast<int64_t>(bytes.size()), [=](int64_t offset) {
    return offset >= lastAt ? lastPacket[static_cast<size_t>(offset - lastAt)] : filler(offset);
  });
  Marked marked = MarkedStreams(kSecond, kSecond);
  MediaFileDesc* desc = marked.desc.get();

  ScanRun run = Scan(marked, io, 188, 0, 0.0, /*settle=*/false);

  std::string expected;
  for (int m = 1; m <= 9; ++m)
    expected += "forward = " + std::to_string(m) + " " + std::to_string(m * 1880000) + " bytes\r\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(run.fullReads, 10000 + 9 * 10000);
  const std::vector<StreamTiming>& timings = marked.timings.InStreamOrder();
  EXPECT_DOUBLE_EQ(timings[0].span, 600.0);
  EXPECT_FALSE(timings[1].hasSpan);

  ASSERT_TRUE(PruneStreamsWithoutDuration(*desc, marked.timings));
  SettleDurationsAndStarts(*desc, marked.timings);
  EXPECT_DOUBLE_EQ(Video(*desc).duration, 600.0);
  EXPECT_DOUBLE_EQ(Audio(*desc).duration, 600.0);
  EXPECT_EQ(Audio(*desc).streamFlags, 3u);
  EXPECT_EQ(Video(*desc).streamFlags, 0u);
}

// 100 packets of PID 0 end a window early.
TEST(LastTimestampsTest, PatPacketsEndForwardWindowsEarly) {
  TsBuilder head(188);
  head.Pes(kVideoPid, VideoPes(kSecond)).Pes(kAudioPid, AudioPes(kSecond));
  const ByteVector bytes = head.Bytes();
  MemoryIo io(bytes);
  io.SetGeneratedTail(110000 * 188 - static_cast<int64_t>(bytes.size()), FillerPackets(0, 188, /*pid=*/0));
  Marked marked = MarkedStreams(kSecond, kSecond);

  ScanRun run = Scan(marked, io, 188, 0, 0.0);

  EXPECT_NE(run.output.find("forward = 9 16920000 bytes\r\n"), std::string::npos);
  EXPECT_GT(run.fullReads, 10000);
  EXPECT_LE(run.fullReads, 10000 + 9 * 101);
}

// Windows never reach below the first packet. One that would start below it
// does not start at it either, where every stream's first timestamp would be
// its own first one: the scan ends, and the stream stays without a span.
TEST(LastTimestampsTest, WindowsStopAtTheFirstPacket) {
  constexpr int64_t kPackets = 25000;
  ByteVector bytes(100, 0x00);  // the first packet lies at offset 100
  const ByteVector head = TsBuilder(188).Pes(kAudioPid, AudioPes(kSecond)).Bytes();
  bytes.insert(bytes.end(), head.begin(), head.end());
  MemoryIo io(bytes);
  io.SetGeneratedTail(kPackets * 188 + 100 - static_cast<int64_t>(bytes.size()), FillerPackets(100, 188));
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP1A"));
  Marked marked = WithFirstTimestamps(std::move(desc), {kSecond});

  ScanRun run = Scan(marked, io, 188, 100, 0.0, /*settle=*/false);

  // The backward run reads packets 15000 to 24999, window 1 packets 5000 to
  // 14999; window 2 would start at packet -5000.
  EXPECT_EQ(run.output, "forward = 1 1880000 bytes\r\n");
  EXPECT_EQ(run.fullReads, 20000);
  for (const IoCall& c : io.calls) {
    if (c.kind == IoCall::kSeek) {
      EXPECT_GE(c.a, 100);
    }
  }
  EXPECT_FALSE(marked.timings.InStreamOrder()[0].hasSpan);
}

// A lost sync byte near the end is logged and searched backwards from the
// packet read before it; the search never lands above that packet, whatever
// the host does with seeks past the end, and the scan goes on below.
TEST(LastTimestampsTest, LostSyncIsLoggedAndSearchedBackward) {
  struct Case {
    const char* name;
    int damaged;  // of 300 packets
  };
  const Case cases[] = {{"last packet", 299}, {"clean packets above", 280}};
  for (const Case& c : cases) {
    for (PastEndSeek seek : kBothPastEndSeeks) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(seek));
      TsBuilder ts(188);
      ts.Pes(kVideoPid, VideoPes(kSecond)).Pes(kAudioPid, AudioPes(kSecond)).NullPackets(248);
      ts.Pes(kVideoPid, VideoPes(9 * kSecond)).Pes(kAudioPid, AudioPes(9 * kSecond)).NullPackets(48);
      ts.DamageSync(c.damaged);
      Marked marked = MarkedStreams(kSecond, kSecond);
      MediaFileDesc* desc = marked.desc.get();
      MemoryIo io(ts.Bytes());
      io.pastEndSeek = seek;
      LogLines log;

      ScanRun run = Scan(marked, io, 188, 0, 0.0);

      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], u"[Kovra] Error Block '0x47 != buf[0]'");
      EXPECT_DOUBLE_EQ(Video(*desc).duration, 8.0);
      EXPECT_DOUBLE_EQ(Audio(*desc).duration, 8.0);
      EXPECT_LT(run.fullReads, 300);
    }
  }
}

// Sizes a host may report for a file it cannot measure: nothing to read.
TEST(LastTimestampsTest, NoPacketInTheReportedSizeReadsNothing) {
  for (int64_t size : {int64_t{-1}, std::numeric_limits<int64_t>::min(), int64_t{100}, int64_t{287}}) {
    SCOPED_TRACE(size);
    TsBuilder ts(188);
    ts.Pes(kVideoPid, VideoPes(kSecond)).Pes(kAudioPid, AudioPes(kSecond));
    Marked marked = MarkedStreams(kSecond, kSecond);
    MemoryIo io(ts.Bytes());
    uint8_t packet[4096] = {};
    IoCallbacks callbacks = io.Callbacks();

    ScanLastTimestamps(*marked.desc, marked.timings, callbacks, packet, 188, 100, size, 0.0);

    EXPECT_EQ(io.CountOf(IoCall::kRead), 0);
    EXPECT_FALSE(marked.timings.InStreamOrder()[0].hasSpan);
  }
}

}  // namespace
