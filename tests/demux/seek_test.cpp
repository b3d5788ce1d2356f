// Seeking by packet index and by time over streams built in memory.
#include "demux/seek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "plugin/operations.h"
#include "tests/demux/demuxer_fixture.h"
#include "tests/support/clocked_stream.h"
#include "tests/support/gop_stream.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int32_t kVideoPid = 0x101;
constexpr int32_t kAudioPid = 0x102;
constexpr int64_t kHalfSecond = 5000000;
constexpr uint64_t kFrameTicks = 3600;          // 40 ms at 90 kHz
constexpr int64_t kFrameUnits = 400000;         // the same in 100 ns
constexpr uint64_t kFirstDtsTicks = 324000000;  // one hour: results live in the stream's clock
constexpr int64_t kFirstDts = 36000000000;

const int32_t kFramings[][2] = {{188, 0}, {192, 4}, {204, 0}};  // packet size, offset of the first sync byte

struct FrameStart {
  int64_t packetIndex;
  int32_t pid;
  int64_t dts;  // 100 ns
};

// `frames` video frames 40 ms apart, frame i taking packetsOf(i) packets and
// carrying PTS and DTS; behind each frame, when `withAudio`, one audio packet
// with a PTS only. `leadingNulls` null packets come first, `trailingNulls` close the file.
struct FrameFile {
  ByteVector bytes;
  int32_t startOffset = 0;
  std::vector<FrameStart> starts;
  int64_t packetCount = 0;
};

FrameFile BuildFrames(int packetSize, int leadingNulls, int frames, const std::function<int(int)>& packetsOf,
                      bool withAudio = false, uint64_t frameTicks = kFrameTicks, int trailingNulls = 2) {
  TsBuilder builder(packetSize);
  builder.NullPackets(leadingNulls);
  FrameFile file;
  for (int i = 0; i < frames; ++i) {
    const uint64_t dts = kFirstDtsTicks + i * frameTicks;
    const int packets = packetsOf(i);
    file.starts.push_back({builder.PacketCount(), kVideoPid, static_cast<int64_t>(dts * 1000 / 9)});
    // 19 header bytes with PTS and DTS: the payload fills `packets` packets exactly.
    builder.Pes(kVideoPid, PesBuilder().Pts(dts + 3600).Dts(dts).PayloadBytes(packets * 184 - 19));
    if (withAudio) {
      file.starts.push_back({builder.PacketCount(), kAudioPid, static_cast<int64_t>(dts * 1000 / 9)});
      builder.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(dts).PayloadBytes(100));
    }
  }
  builder.NullPackets(trailingNulls);
  file.bytes = builder.Bytes();
  file.startOffset = static_cast<int32_t>(builder.SyncOffset(0));
  file.packetCount = builder.PacketCount();
  return file;
}

// The search alone: the frames of these files are filler bytes, so the video
// has a codec code whose pictures the seek does not look into for key frames.
const std::vector<FixtureStream> kStreams = {{kMediaVideo, kVideoPid, FourCc("XVID")},
                                             {kMediaAudio, kAudioPid, FourCc("MP1A")}};

// Offsets of every seek from the start of the file, in order: each timestamp
// scan begins with one, and so does the final placement. The first time seek
// on a video PID begins with two at its first PES header, which tell whether
// its headers carry a DTS.
std::vector<int64_t> AbsoluteSeeks(const MemoryIo& memory) {
  std::vector<int64_t> offsets;
  for (const IoCall& call : memory.calls)
    if (call.kind == IoCall::kSeek && call.b == kSeekSet) offsets.push_back(call.a);
  return offsets;
}

// Dirties the read path so that a reset is visible.
void DirtyReadPath(TsDemuxer& demuxer) {
  for (uint16_t pid : {kVideoPid, kAudioPid}) {
    PesHeaderParser& parser = ContextOf(demuxer.pids, pid).pes;
    parser.state = kPesInPayload;
    parser.headerBytes = 19;
  }
  ContextOf(demuxer.pids, kVideoPid).track = TimestampTrack{1, 2, 3, false, false, true};
}

void ExpectReadPathReset(const TsDemuxer& demuxer) {
  ASSERT_FALSE(demuxer.pids.contexts.empty());
  for (const PidContext& context : demuxer.pids.contexts) {
    EXPECT_EQ(context.pes.state, kPesIdle);
    EXPECT_EQ(context.pes.headerBytes, 0);
    EXPECT_FALSE(context.track.started);
  }
}

// The host's mode went to 0 for the seek and came back.
void ExpectReadModeRestored(const MemoryIo& memory) {
  EXPECT_EQ(memory.readMode, 7);
  ASSERT_EQ(memory.CountOf(IoCall::kSetReadMode), 2);
  EXPECT_EQ(memory.calls.front().kind, IoCall::kSetReadMode);
  EXPECT_EQ(memory.calls.front().a, 0);
}

TsPacket NextPacketOf(TsDemuxer& demuxer, int32_t pid, std::vector<uint8_t>& buffer) {
  TsPacket packet{};
  buffer.assign(static_cast<size_t>(demuxer.packetSize), 0);
  packet.data = buffer.data();
  packet.pid = pid;
  EXPECT_EQ(ReadPacket(&demuxer, &packet, 1), 1);
  return packet;
}

TEST(SeekByIndexTest, PlacesTheFileAndCountsFromWhatTellReports) {
  struct Case {
    const char* name;
    int32_t flags;
    int64_t index;
    int64_t expected;  // counter and result
  };
  // The memory host refuses negative positions and stays where it was, packet 5.
  const Case cases[] = {
      {"index 0", kSeekByPacketIndex, 0, 0},
      {"index 9", kSeekByPacketIndex, 9, 9},
      {"flags 5 go by index", kSeekByPacketIndex | kSeekByTime, 9, 9},
      {"beyond the end", kSeekByPacketIndex, 100000, 100000},
      {"seek refused by the host", kSeekByPacketIndex, -3, 5},
  };
  for (const auto& framing : kFramings) {
    const FrameFile file = BuildFrames(framing[0], 0, 4, [](int) { return 3; });
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << framing[0] << "-byte packets");
      HandBuiltDemuxer hand(file.bytes, framing[0], file.startOffset, kStreams);
      hand.memory.position = file.startOffset + 5 * framing[0];
      hand.demuxer.packetCounter = 77;
      DirtyReadPath(hand.demuxer);

      EXPECT_EQ(SeekStream(hand.demuxer, c.index, c.flags, kVideoPid), c.expected);
      EXPECT_EQ(hand.demuxer.packetCounter, c.expected);
      EXPECT_EQ(hand.memory.position, file.startOffset + c.expected * framing[0]);
      EXPECT_EQ(hand.memory.CountOf(IoCall::kRead), 0);
      ExpectReadPathReset(hand.demuxer);
      ExpectReadModeRestored(hand.memory);
    }
  }
}

TEST(SeekByIndexTest, NextReadDeliversThePacketAtTheIndex) {
  const FrameFile file = BuildFrames(188, 1, 6, [](int) { return 2; });
  HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams);
  const FrameStart& fourth = file.starts[3];
  ASSERT_EQ(SeekStream(hand.demuxer, fourth.packetIndex, kSeekByPacketIndex, 0), fourth.packetIndex);
  std::vector<uint8_t> buffer;
  const TsPacket packet = NextPacketOf(hand.demuxer, kVideoPid, buffer);
  EXPECT_EQ(packet.dts, fourth.dts);
  EXPECT_EQ(hand.demuxer.packetCounter, fourth.packetIndex + 1);
}

TEST(SeekTest, FlagsThatSelectNoModeGiveMinusOneAfterTheReset) {
  const FrameFile file = BuildFrames(188, 0, 4, [](int) { return 3; });
  for (int32_t flags : {2, 8, 0x10, -8}) {
    SCOPED_TRACE(flags);
    HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams);
    hand.memory.position = 3 * 188;
    hand.demuxer.packetCounter = 3;
    DirtyReadPath(hand.demuxer);

    EXPECT_EQ(SeekStream(hand.demuxer, 0, flags, kVideoPid), -1);
    EXPECT_EQ(hand.memory.position, 3 * 188);
    EXPECT_EQ(hand.demuxer.packetCounter, 3);
    EXPECT_EQ(hand.memory.CountOf(IoCall::kSeek), 0);
    ExpectReadPathReset(hand.demuxer);
    ExpectReadModeRestored(hand.memory);
  }
}

TEST(SeekTest, RefusedSeeksChangeNothing) {
  const FrameFile file = BuildFrames(188, 0, 4, [](int) { return 3; });
  struct Case {
    const char* name;
    bool allowed;
    bool withDescription;
    int32_t flags;
  };
  const Case cases[] = {
      {"not allowed, by index", false, true, kSeekByPacketIndex},
      {"not allowed, by time", false, true, 0},
      {"no description", true, false, kSeekByPacketIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams);
    hand.demuxer.seekAllowed = c.allowed ? 1 : 0;
    if (!c.withDescription) {
      DescRelease(hand.demuxer.description);
      hand.demuxer.description = nullptr;
    }
    hand.demuxer.packetCounter = 2;
    DirtyReadPath(hand.demuxer);

    EXPECT_EQ(SeekStream(hand.demuxer, 0, c.flags, kVideoPid), -1);
    EXPECT_TRUE(hand.memory.calls.empty());
    EXPECT_EQ(hand.demuxer.packetCounter, 2);
    EXPECT_EQ(ContextOf(hand.demuxer.pids, kVideoPid).pes.state, kPesInPayload);
    EXPECT_TRUE(ContextOf(hand.demuxer.pids, kVideoPid).track.started);
  }
}

TEST(SeekByTimeTest, TimeZeroLandsOnTheFirstTimestamp) {
  for (const auto& framing : kFramings) {
    SCOPED_TRACE(framing[0]);
    const FrameFile file = BuildFrames(framing[0], 3, 50, [](int) { return 4; });
    HandBuiltDemuxer hand(file.bytes, framing[0], file.startOffset, kStreams, 2.0);
    DirtyReadPath(hand.demuxer);

    EXPECT_EQ(SeekStream(hand.demuxer, 0, 0, kVideoPid), kFirstDts);
    EXPECT_EQ(hand.demuxer.packetCounter, 3);
    EXPECT_EQ(hand.memory.position, file.startOffset + 3 * framing[0]);
    ExpectReadPathReset(hand.demuxer);
    ExpectReadModeRestored(hand.memory);
    std::vector<uint8_t> buffer;
    EXPECT_EQ(NextPacketOf(hand.demuxer, kVideoPid, buffer).dts, kFirstDts);
  }
}

// A group of 12 frames: a large first frame and small ones after it, so that
// bytes and time do not run in proportion within the file.
int GroupFramePackets(int frame) { return frame % 12 == 0 ? 24 : 3 + frame % 3; }

TEST(SeekByTimeTest, SettledSeekGivesARawDtsOfTheStreamWithinHalfASecondBeforeTheTarget) {
  constexpr int kFrames = 500;  // 20 s
  const FrameFile file = BuildFrames(188, 2, kFrames, GroupFramePackets, /*withAudio*/ true);
  const double duration = kFrames * 0.04;
  for (int32_t pid : {kVideoPid, kAudioPid}) {
    for (double seconds : {0.0, 0.3, 1.0, 4.44, 9.99, 13.0, 17.5, 19.0, 19.96}) {
      SCOPED_TRACE(testing::Message() << "pid " << pid << " at " << seconds << " s");
      HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, duration);
      const int64_t position = static_cast<int64_t>(seconds * 10000000.0 + 0.5);
      const int64_t target = kFirstDts + position;

      const int64_t result = SeekStream(hand.demuxer, position, kSeekByTime, pid);
      EXPECT_GE(result, target - kHalfSecond);
      EXPECT_LE(result, target);
      const FrameStart* landed = nullptr;
      for (const FrameStart& start : file.starts)
        if (start.pid == pid && start.dts == result) landed = &start;
      ASSERT_NE(landed, nullptr) << "not a DTS of the stream: " << result;
      EXPECT_EQ(hand.demuxer.packetCounter, landed->packetIndex);
      ExpectReadModeRestored(hand.memory);

      std::vector<uint8_t> buffer;
      EXPECT_EQ(NextPacketOf(hand.demuxer, pid, buffer).dts, result);
      EXPECT_EQ(hand.demuxer.packetCounter, landed->packetIndex + 1);
    }
  }
}

// Video whose headers carry a PTS alone is sought by its PTS: the result is
// the PTS of the packet where reading resumes, within half a second before
// the target, and that packet still has no DTS. Video with B-frames keeps to
// the DTS of its I- and P-frames.
TEST(SeekByTimeTest, PtsOnlyVideoIsSoughtByItsPts) {
  for (bool bFrames : {false, true}) {
    SCOPED_TRACE(bFrames ? "B-frames" : "PTS alone");
    clocked::StreamShape shape;
    shape.bFrames = bFrames;
    shape.frames = 1500;  // 60 s
    shape.startTicks = kFirstDtsTicks;
    const ByteVector bytes = clocked::BuildStream(shape);
    for (int64_t position : {int64_t{0}, int64_t{50000000}, int64_t{173000000}, int64_t{300000000}, int64_t{455000000},
                             int64_t{590000000}}) {
      SCOPED_TRACE(testing::Message() << position / 1e7 << " s");
      HandBuiltDemuxer hand(bytes, 188, 0, kStreams, 60.0);
      // The first decode time: the first frame's DTS (B-frames) or PTS.
      const int64_t first = kFirstDts + (bFrames ? 0 : kFrameUnits);
      const int64_t target = first + position;
      const int64_t result = SeekStream(hand.demuxer, position, 0, kVideoPid);
      EXPECT_GE(result, target - kHalfSecond);
      EXPECT_LE(result, target);
      std::vector<uint8_t> buffer;
      const TsPacket packet = NextPacketOf(hand.demuxer, kVideoPid, buffer);
      EXPECT_EQ(bFrames ? packet.dts : packet.pts, result);
      if (!bFrames) {
        EXPECT_EQ(packet.dts, -1);
      }
    }
  }
}

// A stream whose clock crosses 2^32 twenty seconds in: targets on both sides
// of the crossing settle. The result is the timestamp as read (past the
// crossing, its low 32 bits), as the read path then delivers it.
TEST(SeekByTimeTest, TargetsBeyondTheClocksWrapAt2To32Settle) {
  constexpr int64_t kWrap = (int64_t{1} << 32) * 1000 / 9;
  for (bool bFrames : {false, true}) {
    SCOPED_TRACE(bFrames ? "B-frames" : "PTS alone");
    clocked::StreamShape shape;
    shape.bFrames = bFrames;
    shape.frames = 1500;  // 60 s
    shape.startTicks = (uint64_t{1} << 32) - 20 * 90000;
    const ByteVector bytes = clocked::BuildStream(shape);
    const int64_t first = clocked::Units(shape.startTicks + (bFrames ? 0 : clocked::kFrameTicks));
    for (int64_t position :
         {int64_t{50000000}, int64_t{195000000}, int64_t{205000000}, int64_t{300000000}, int64_t{550000000}}) {
      SCOPED_TRACE(testing::Message() << position / 1e7 << " s");
      HandBuiltDemuxer hand(bytes, 188, 0, kStreams, 60.0);
      const int64_t result = SeekStream(hand.demuxer, position, 0, kVideoPid);
      ASSERT_NE(result, -1);
      const int64_t onTimeLine = result < first ? result + kWrap : result;
      EXPECT_GE(onTimeLine, first + position - kHalfSecond);
      EXPECT_LE(onTimeLine, first + position);
      std::vector<uint8_t> buffer;
      const TsPacket packet = NextPacketOf(hand.demuxer, kVideoPid, buffer);
      EXPECT_EQ(bFrames ? packet.dts : packet.pts, result);
    }
  }
}

TEST(SeekByTimeTest, LandingJustAfterTheTargetMovesTheNextProbeHalfASecondEarlier) {
  // 125 packets a second, but the description says 8 s for 10 s of stream, so
  // the proportional guess for 0.8 s is packet 125, the frame at 1.0 s.
  const FrameFile file = BuildFrames(188, 0, 250, [](int) { return 5; });
  HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, 8.0);

  const int64_t result = SeekStream(hand.demuxer, 8000000, 0, kVideoPid);

  // 0.2 s past the target counts as 0.5 s: 62 packets back at the measured
  // 125 a second; from 63 the next frame is number 13, 0.52 s in, and settles.
  const std::vector<int64_t> expectedSeeks = {0, 0, 0, 125 * 188, 63 * 188, 65 * 188};
  EXPECT_EQ(AbsoluteSeeks(hand.memory), expectedSeeks);
  EXPECT_EQ(result, kFirstDts + 13 * kFrameUnits);
  EXPECT_EQ(hand.demuxer.packetCounter, 65);
}

TEST(SeekByTimeTest, ProbeEndingOnThePreviousTimestampKeepsTheRate) {
  // The description's 1000 s make the first rate 1 packet a second and the
  // guess for 0.7 s packet 0, where the first timestamp lies: the first probe
  // measures nothing, and the one after it starts 1 packet further on.
  const FrameFile file = BuildFrames(188, 0, 250, [](int) { return 5; });
  HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, 1000.0);
  const int64_t position = 7000000;

  const int64_t result = SeekStream(hand.demuxer, position, 0, kVideoPid);

  const std::vector<int64_t> seeks = AbsoluteSeeks(hand.memory);
  ASSERT_GE(seeks.size(), 5u);
  EXPECT_EQ(seeks[3], 0);
  EXPECT_EQ(seeks[4], 188);
  EXPECT_GE(result, kFirstDts + position - kHalfSecond);
  EXPECT_LE(result, kFirstDts + position);
  EXPECT_EQ(hand.demuxer.packetCounter, (result - kFirstDts) / kFrameUnits * 5);
}

TEST(SeekByTimeTest, ProbesPastEitherEndOfTheStreamStillSettle) {
  // 125 packets a second, first timestamp at packet 0.
  struct Case {
    const char* name;
    int trailingNulls;
    double duration;
    int64_t position;
    int expectedFrame;
  };
  const Case cases[] = {
      // The guess for 0.32 s is packet 50, the frame at 0.4 s: half a second
      // back from there lies before the file, so the next probe starts at packet 0.
      {"correction before the first packet", 2, 8.0, 3200000, 0},
      // The guess for 9.97 s lies among null packets behind the last frame
      // (9.96 s): the probe looks back from there.
      {"guess behind the last timestamp", 1000, 10.0, 99700000, 249},
      // The guess for 9.99 s lies 2 packets before the end of the file.
      {"guess at the end of the file", 2, 10.0, 99900000, 249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameFile file = BuildFrames(
        188, 0, 250, [](int) { return 5; }, false, kFrameTicks, c.trailingNulls);
    HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, c.duration);

    EXPECT_EQ(SeekStream(hand.demuxer, c.position, 0, kVideoPid), kFirstDts + c.expectedFrame * kFrameUnits);
    EXPECT_EQ(hand.demuxer.packetCounter, c.expectedFrame * 5);
    // A probe that runs into the end of the file stops there: one read
    // returns nothing, not the rest of the probe's 5000.
    int emptyReads = 0;
    for (const IoCall& call : hand.memory.calls) emptyReads += call.kind == IoCall::kRead && call.b == 0;
    EXPECT_LE(emptyReads, 1);
  }
}

// Whether a video PID carries a PTS alone is learnt once, from its first PES
// headers: no seek hunts through the file for a DTS that never comes, not
// even in a file where every picture is a key frame.
TEST(SeekByTimeTest, VideoWithAPtsAloneIsKnownFromItsFirstPesHeaders) {
  struct Case {
    const char* name;
    int gopFrames;
    int frames;
    size_t pictureBytes;
  };
  const Case cases[] = {
      {"2 s GOPs, 14000 packets", 50, 1000, 2000},
      {"key frames only, 1200 packets", 1, 100, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gop::Shape shape;
    shape.gopFrames = c.gopFrames;
    shape.frames = c.frames;
    shape.keyBytes = shape.otherBytes = c.pictureBytes;
    const gop::File file = gop::Build(shape);
    const int64_t packets = static_cast<int64_t>(file.bytes.size() / 188);
    HandBuiltDemuxer hand(file.bytes, 188, 0, {{kMediaVideo, gop::kVideoPid, FourCc("T264")}}, file.duration);
    for (int64_t position : {file.duration * 5000000, file.duration * 2500000}) {
      SCOPED_TRACE(position);
      hand.memory.ClearCalls();
      const gop::Picture* key = gop::KeyPictureAtOrBefore(file, static_cast<int64_t>(position));
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(SeekStream(hand.demuxer, static_cast<int64_t>(position), kSeekByTime, gop::kVideoPid), key->pts);
      EXPECT_LT(hand.memory.CountOf(IoCall::kRead) * 4, std::min<int64_t>(packets, 10000));
    }
  }
}

TEST(SeekByTimeTest, FirstTimestampIsLookedForWithin10000Packets) {
  // Found at packet 9999, the first timestamp lets the refinement run; its
  // probes reach 5000 packets from packet 0 and find nothing, so the file goes
  // to the guess, packet 0, and the requested time 0 comes back. One packet
  // later the seek fails and leaves the counter alone.
  struct Case {
    const char* name;
    int leadingNulls;
    int64_t expected;
    int64_t counter;
  };
  const Case cases[] = {{"at packet 9999", 9999, 0, 0}, {"at packet 10000", 10000, -1, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameFile file = BuildFrames(188, c.leadingNulls, 3, [](int) { return 1; });
    HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, 0.12);
    hand.demuxer.packetCounter = 42;

    EXPECT_EQ(SeekStream(hand.demuxer, 0, 0, kVideoPid), c.expected);
    EXPECT_EQ(hand.demuxer.packetCounter, c.counter);
    ExpectReadModeRestored(hand.memory);
  }
}

TEST(SeekByTimeTest, WithoutConvergenceTheFileGoesToTheGuessAndTheRequestedTimeIsGiven) {
  // Timestamps 2 s apart: nothing ever lies within half a second before 1 s.
  const FrameFile file = BuildFrames(
      188, 0, 6, [](int) { return 250; }, false, 180000);
  HandBuiltDemuxer hand(file.bytes, 188, 0, kStreams, 12.0);
  const int64_t packetTotal = static_cast<int64_t>(file.bytes.size()) / 188;
  const int64_t initialGuess = static_cast<int64_t>(packetTotal / 120000000.0 * 10000000.0);

  EXPECT_EQ(SeekStream(hand.demuxer, 10000000, 0, kVideoPid), 10000000);
  EXPECT_EQ(hand.demuxer.packetCounter, initialGuess);
  EXPECT_EQ(hand.memory.position, initialGuess * 188);
  EXPECT_EQ(AbsoluteSeeks(hand.memory).size(), 2u + 1u + 20u + 1u);
  ExpectReadModeRestored(hand.memory);
}

TEST(SeekByTimeTest, UnusableGeometryOrArithmeticGivesMinusOne) {
  const FrameFile file = BuildFrames(188, 0, 250, [](int) { return 5; });
  const ByteVector tooShort(100, 0x47);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    const ByteVector* bytes;
    double duration;
    int64_t position;
    bool fileStays;  // refused before any scan
  };
  const Case cases[] = {
      {"duration 0", &file.bytes, 0.0, 10000000, true},
      {"negative duration", &file.bytes, -1.0, 10000000, true},
      {"duration not a number", &file.bytes, std::nan(""), 10000000, true},
      {"no whole packet", &tooShort, 10.0, 10000000, true},
      {"duration below 100 ns", &file.bytes, 1e-300, 10000000, true},
      {"infinite duration", &file.bytes, HUGE_VAL, 10000000, true},
      {"target beyond 64 bits", &file.bytes, 10.0, kMax, false},
      {"guess beyond 64 bits of bytes", &file.bytes, 0.01, 4000000000000000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandBuiltDemuxer hand(*c.bytes, 188, 0, kStreams, c.duration);
    hand.memory.position = 188;
    hand.demuxer.packetCounter = 1;
    DirtyReadPath(hand.demuxer);

    EXPECT_EQ(SeekStream(hand.demuxer, c.position, kSeekByTime, kVideoPid), -1);
    EXPECT_EQ(hand.demuxer.packetCounter, 1);
    if (c.fileStays) {
      EXPECT_EQ(hand.memory.position, 188);
      EXPECT_EQ(hand.memory.CountOf(IoCall::kSeek), 0);
    }
    ExpectReadPathReset(hand.demuxer);
    ExpectReadModeRestored(hand.memory);
  }
}

}  // namespace
