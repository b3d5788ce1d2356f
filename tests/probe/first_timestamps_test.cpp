// The first-timestamp scan: every stream's first timestamp near the start of the file.
#include <gtest/gtest.h>

#include <vector>

#include "probe/first_timestamps.h"
#include "probe/packet_timestamp.h"
#include "probe/probe_file.h"
#include "tests/probe/probe_fixtures.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;

DescriptionPtr VideoAndAudio() {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP1A"));
  return desc;
}

struct FirstScan {
  bool result;
  StreamTiming video;
  StreamTiming audio;
};

FirstScan Scan(MediaFileDesc& desc, MemoryIo& io, int32_t packetSize, int64_t startOffset) {
  uint8_t packet[4096] = {};
  IoCallbacks callbacks = io.Callbacks();
  StreamTimings timings(desc);
  const bool result = ScanFirstTimestamps(desc, timings, callbacks, packet, packetSize, startOffset);
  return {result, *timings.Of(Video(desc)), *timings.Of(Audio(desc))};
}

// Video with PTS and DTS gives its DTS; audio with a PTS alone gives that. The
// start time truncates: 8 ticks are 888.9 units, kept as 888. The scan leaves
// the description alone.
TEST(FirstTimestampsTest, FirstTimestampsAndStartTimesInEveryFraming) {
  for (int packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    TsBuilder ts(packetSize);
    ts.NullPackets(2)
        .Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(903600).Dts(900000).PayloadBytes(100))
        .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(8).PayloadBytes(100))
        .Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(993600).Dts(990000).PayloadBytes(100))
        .NullPackets(2);
    auto desc = VideoAndAudio();
    MemoryIo io(ts.Bytes());

    const FirstScan scan = Scan(*desc, io, packetSize, static_cast<int64_t>(ts.SyncOffset(0)));
    EXPECT_TRUE(scan.result);

    EXPECT_TRUE(scan.video.hasFirst);
    EXPECT_EQ(scan.video.firstTicks, 900000u);
    EXPECT_EQ(TicksToStartTime(scan.video.firstTicks), 100000000);
    EXPECT_TRUE(scan.audio.hasFirst);
    EXPECT_EQ(scan.audio.firstTicks, 8u);
    EXPECT_EQ(TicksToStartTime(scan.audio.firstTicks), 888);
    EXPECT_FALSE(scan.video.hasSpan || scan.audio.hasSpan);
    EXPECT_EQ(Video(*desc).duration, 0.0);
    EXPECT_EQ(Video(*desc).startTime, -1);
  }
}

// Around the clock's crossing of 2^32 a frame's PTS can have wrapped while its
// DTS has not: the DTS stands (the 6-second rule works modulo 2^32), and the
// stream starts where its clock is, not 13 hours earlier.
TEST(FirstTimestampsTest, ADtsJustBeforeTheWrapStandsAgainstItsWrappedPts) {
  TsBuilder ts(188);
  ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts((1ull << 32) + 9000).Dts((1ull << 32) - 9000).PayloadBytes(100))
      .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts((1ull << 32) - 8000).PayloadBytes(100));
  auto desc = VideoAndAudio();
  MemoryIo io(ts.Bytes());

  const FirstScan scan = Scan(*desc, io, 188, 0);
  EXPECT_TRUE(scan.result);

  EXPECT_EQ(scan.video.firstTicks, 0xFFFFFFFFu - 8999);
}

// A lost sync byte is resynchronised, as the read path does. One that no
// packet start follows (every other packet damaged, so that no run of three
// lies in the window) fails the probe before every stream has its first
// timestamp; once every stream has one, the scan has stopped before it.
TEST(FirstTimestampsTest, LostSyncFailsOnlyWithoutAPacketStartBehindItAndBeforeEveryTimestamp) {
  struct Case {
    const char* name;
    std::vector<int> damaged;  // packet indices
    bool result;  // when true, the audio's first timestamp was found
  };
  const Case cases[] = {
      {"one before the audio's timestamp: resynchronised", {1}, true},
      {"every other one before the audio's timestamp", {1, 3, 5}, false},
      {"every other one after both", {3, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(188);
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(900000).PayloadBytes(100))
        .NullPackets(1)
        .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(900000).PayloadBytes(100))
        .NullPackets(3);
    for (int index : c.damaged) ts.DamageSync(index);
    auto desc = VideoAndAudio();
    MemoryIo io(ts.Bytes());

    const FirstScan scan = Scan(*desc, io, 188, 0);
    EXPECT_EQ(scan.result, c.result);
    if (c.result) {
      EXPECT_TRUE(scan.audio.hasFirst);
      EXPECT_EQ(scan.audio.firstTicks, 900000u);
    }
  }
}

// Parsed without a parser, one packet at a time: a PES header split across
// two packets, or one behind an adaptation field that fills the packet, gives
// no timestamp, and the stream stays without one.
TEST(FirstTimestampsTest, PacketsThatHoldNoWholeHeaderGiveNoTimestamp) {
  TsBuilder ts(188);
  ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(900000).PayloadBytes(100), /*firstPacketBytes=*/5);
  PacketFields stuffed;
  stuffed.pid = kAudioPid;
  stuffed.payloadUnitStart = true;
  stuffed.adaptationLength = 183;
  ts.Packet(stuffed).NullPackets(2);
  auto desc = VideoAndAudio();
  MemoryIo io(ts.Bytes());

  const FirstScan scan = Scan(*desc, io, 188, 0);
  EXPECT_TRUE(scan.result);

  EXPECT_FALSE(scan.video.hasFirst);
  EXPECT_FALSE(scan.audio.hasFirst);
}

// The same through the whole probe: one lost sync byte is passed over, while
// one that no packet start follows gives the description back and fails the
// probe, with the host's read mode restored.
TEST(FirstTimestampsTest, LostSyncWithoutAPacketStartBeforeEveryStartFailsTheProbe) {
  struct Case {
    const char* name;
    std::vector<int> damaged;  // counted from the null packet behind the first video PES
    bool fails;
  };
  const Case cases[] = {{"clean", {}, false}, {"one lost sync byte", {0}, false}, {"every other one", {0, 2, 4}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(188);
    // Past the 4096 bytes of packet-size detection, so that only the scans meet the damage.
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kVideoPid, {{0x02, kVideoPid}, {0x03, kAudioPid}}).NullPackets(25);
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(90000).PayloadBytes(100)).NullPackets(1);
    const int damagedPacket = ts.PacketCount() - 1;
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(90000).PayloadBytes(100)).NullPackets(20);
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(270000).PayloadBytes(100));
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(270000).PayloadBytes(100));
    for (int index : c.damaged) ts.DamageSync(damagedPacket + index);
    MemoryIo io(ts.Bytes());

    StdoutCapture capture;  // the table dumps
    DescriptionPtr desc(ProbeFile(io.Callbacks(), nullptr, nullptr));
    capture.Text();

    EXPECT_EQ(desc == nullptr, c.fails);
    EXPECT_EQ(io.readMode, 7);
  }
}

int64_t TS_CALL CannotTell(void*) { return -1; }

// A host whose tell fails gets no resynchronisation, and every scan still
// moves on past the bad block instead of reading it again for ever: the
// probe reads about as much as over the same file undamaged.
TEST(FirstTimestampsTest, LostSyncOverAHostThatCannotTellEnds) {
  int reads[2] = {};
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "clean");
    TsBuilder ts(188);
    ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kVideoPid, {{0x02, kVideoPid}, {0x03, kAudioPid}}).NullPackets(25);
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(90000).PayloadBytes(100)).NullPackets(1);
    const int damagedPacket = ts.PacketCount() - 1;
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(90000).PayloadBytes(100)).NullPackets(20);
    if (damaged) ts.DamageSync(damagedPacket);
    MemoryIo io(ts.Bytes());
    IoCallbacks callbacks = io.Callbacks();
    callbacks.tell = &CannotTell;
    StdoutCapture capture;
    DescriptionPtr desc(ProbeFile(callbacks, nullptr, nullptr));
    capture.Text();
    reads[damaged] = io.ReadsSoFar();
  }
  EXPECT_LT(reads[1], reads[0] + 100);
}

// A damaged first timestamp whose packet is sent twice: the copy confirms
// nothing, and the stream starts at the next two readings that agree.
TEST(FirstTimestampsTest, ACopyOfAPacketDoesNotConfirmItsOwnTimestamp) {
  TsBuilder ts(188);
  ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(900000 ^ (1u << 30)).PayloadBytes(100)).Repeat(0);
  for (uint64_t t : {903600, 907200})
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(t).PayloadBytes(100))
        .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(t).PayloadBytes(100));
  auto desc = VideoAndAudio();
  MemoryIo io(ts.Bytes());

  const FirstScan scan = Scan(*desc, io, 188, 0);
  EXPECT_TRUE(scan.result);

  EXPECT_EQ(scan.video.firstTicks, 903600u);
  EXPECT_EQ(scan.audio.firstTicks, 903600u);
}

}  // namespace
