// Timestamp continuity of the read path, replayed over small files: each row
// is one PES in one transport packet, read with ReadNextPacket in mode 0.
#include "demux/timestamp_track.h"
#include "demux/read_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "demux/ts_demuxer.h"
#include "tests/support/clocked_stream.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

// The scenario tables are laid out by hand: a line holds the packets that
// belong together (a video PES and the audio PES beside it), so clang-format
// leaves them as written.
// clang-format off
namespace {

constexpr uint16_t kVideoPid = 0x101, kAudioPid = 0x102, kVideo2Pid = 0x201, kAudio2Pid = 0x202;
constexpr int64_t kNone = -1;

// Times in milliseconds: 90 ticks in the file, 10000 units of 100 ns delivered.
struct Row {
  uint16_t pid;
  int64_t pts;          // as written; kNone for none
  int64_t dts;          // as written; kNone: the header carries the PTS alone
  int64_t deliveredPts;
  int64_t deliveredDts;  // kNone where the packet has none
};

bool IsVideo(uint16_t pid) { return pid == kVideoPid || pid == kVideo2Pid; }

ByteVector BuildFile(const std::vector<Row>& rows, int packetSize) {
  TsBuilder ts(packetSize);
  for (const Row& row : rows) {
    PesBuilder pes;
    pes.StreamId(IsVideo(row.pid) ? 0xE0 : 0xC0).Unbounded().PayloadBytes(100);
    if (row.pts != kNone) pes.Pts(static_cast<uint64_t>(row.pts) * 90);
    if (row.dts != kNone) pes.Dts(static_cast<uint64_t>(row.dts) * 90);
    ts.Pes(row.pid, pes);
  }
  return ts.Bytes();
}

int64_t Units(int64_t ms) { return ms == kNone ? kNone : ms * 10000; }

// Reads every packet and checks each against its row.
void Replay(const std::vector<Row>& rows, const std::vector<ProgramLayout>& programs, int packetSize = 188) {
  MemoryIo io(BuildFile(rows, packetSize));
  DemuxerSetup setup(io, packetSize, packetSize == 192 ? 4 : 0, programs);
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "packet " << i);
    ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);
    EXPECT_EQ(packet.pid, rows[i].pid);
    EXPECT_EQ(packet.pts, Units(rows[i].deliveredPts));
    EXPECT_EQ(packet.dts, Units(rows[i].deliveredDts));
  }
  EXPECT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 0);
  EXPECT_EQ(io.readMode, 1);
}

const std::vector<ProgramLayout> kAudioVideo = {{1, 0x100, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};
const std::vector<ProgramLayout> kAudioOnly = {{1, 0x100, {{kMediaAudio, kAudioPid}}}};
const std::vector<ProgramLayout> kVideoOnly = {{1, 0x100, {{kMediaVideo, kVideoPid}}}};

// Video whose headers carry a PTS alone follows its PTS as decode time: a
// track of its own, corrected from the audio at a splice like video with
// DTS, its dts left at -1.
TEST(TimestampTrackTest, PtsOnlyVideoFollowsItsPts) {
  const std::vector<Row> rows = {
      // pid       pts     dts     delivered pts, dts
      {kVideoPid, 10000, kNone, 10000, kNone}, {kAudioPid, 10020, kNone, 10020, 10020},
      {kVideoPid, 10500, kNone, 10500, kNone}, {kAudioPid, 10520, kNone, 10520, 10520},
      {kVideoPid, 11000, kNone, 11000, kNone}, {kAudioPid, 11020, kNone, 11020, 11020},
      {kVideoPid, 501500, kNone, 11500, kNone},  // splice: +490 s, 2P - Q - N from the audio
      {kAudioPid, 501520, kNone, 11520, 11520},
      {kVideoPid, 502000, kNone, 12000, kNone}, {kAudioPid, 502020, kNone, 12020, 12020},
  };
  Replay(rows, kAudioVideo);

  MemoryIo io(BuildFile(rows, 188));
  DemuxerSetup setup(io, 188, 0, kAudioVideo);
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  while (ReadNextPacket(setup.demuxer, &packet, 0)) {
  }
  const TimestampTrack& video = ContextOf(setup.demuxer.pids, kVideoPid).track;
  EXPECT_TRUE(video.decodeTimeFromPts);
  EXPECT_EQ(video.lastDecodeTime, 5020000000);
  EXPECT_FALSE(ContextOf(setup.demuxer.pids, kAudioPid).track.decodeTimeFromPts);
}

// A PID that is its own reference lands one last step after its previous
// packet: correction s + J for a jump back by J after regular steps of s.
TEST(TimestampTrackTest, ReferencePidContinuesByItsLastStep) {
  Replay(
      {
          // pid       pts      dts     delivered
          {kAudioPid, 200000, kNone, 200000, 200000},
          {kAudioPid, 200500, kNone, 200500, 200500},
          {kAudioPid, 201000, kNone, 201000, 201000},
          {kAudioPid, 101500, kNone, 201500, 201500},  // back by J = 99.5 s: correction s + J = 100 s
          {kAudioPid, 102000, kNone, 202000, 202000},
          {kAudioPid, 102700, kNone, 202700, 202700},  // a regular step changes nothing
          {kAudioPid, 900000, kNone, 203400, 203400},  // second jump: the offsets add up
          {kAudioPid, 900500, kNone, 203900, 203900},
      },
      kAudioOnly);
}

TEST(TimestampTrackTest, OnlyAStepBeyondTwoPointNineSecondsIsADiscontinuity) {
  struct ThresholdCase { const char* name; int64_t jumpTicks; bool corrected; };
  constexpr ThresholdCase kCases[] = {
      {"exactly +2.9 s", 261000, false},
      {"one tick more", 261001, true},
      {"exactly -2.9 s", -261000, false},
      {"one tick more backwards", -261001, true},
  };
  for (const ThresholdCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(188);
    const uint64_t ticks[] = {900000, 945000, static_cast<uint64_t>(945000 + c.jumpTicks)};
    for (uint64_t t : ticks) ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(t).PayloadBytes(100));
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, 188, 0, kAudioOnly);
    std::vector<uint8_t> buffer(188);
    TsPacket packet{};
    packet.data = buffer.data();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);
    const int64_t raw = TicksToHundredNs(static_cast<uint32_t>(ticks[2]));
    EXPECT_EQ(packet.dts, c.corrected ? 105000000 + 5000000 : raw);
    EXPECT_EQ(packet.pts, packet.dts);
    const TimestampTrack& track = ContextOf(setup.demuxer.pids, kAudioPid).track;
    EXPECT_EQ(track.lastDecodeTime, raw);
    // At a discontinuity the step kept is the one delivered, not the jump.
    EXPECT_EQ(track.lastStep, c.corrected ? 5000000 : raw - 105000000);
  }
}

// The video PID scans the audio around the jump: the same correction as the
// audio's own, so both stay in step (its own last step would have put it at
// 11300); in every framing.
TEST(TimestampTrackTest, VideoIsCorrectedFromTheProgramsAudio) {
  const std::vector<Row> rows = {
      // pid       pts     dts     delivered pts, dts
      {kVideoPid, 10100, 10000, 10100, 10000},
      {kAudioPid, 10020, kNone, 10020, 10020},
      {kVideoPid, 10600, 10500, 10600, 10500},
      {kAudioPid, 10520, kNone, 10520, 10520},
      {kVideoPid, 11000, 10900, 11000, 10900},    // a shorter step than the audio's
      {kAudioPid, 11020, kNone, 11020, 11020},
      {kVideoPid, 501600, 501500, 11600, 11500},  // splice: both clocks jump by 490 s
      {kAudioPid, 501520, kNone, 11520, 11520},
      {kVideoPid, 502100, 502000, 12100, 12000},
      {kAudioPid, 502020, kNone, 12020, 12020},
  };
  for (int packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    Replay(rows, kAudioVideo, packetSize);
  }
}

// At a splice the audio can lag the video (its first packet after the video's
// jump is still in the old time base) or lead it; the reference timestamps
// outside the 2-second tolerance are stepped over, and the video gets the
// audio's correction either way.
TEST(TimestampTrackTest, ReferenceTimestampsOutOfStepAreSteppedOver) {
  SCOPED_TRACE("audio lags");
  Replay(
      {
          // pid       pts     dts     delivered pts, dts
          {kVideoPid, 10100, 10000, 10100, 10000}, {kAudioPid, 10020, kNone, 10020, 10020},
          {kVideoPid, 10600, 10500, 10600, 10500}, {kAudioPid, 10520, kNone, 10520, 10520},
          {kVideoPid, 501100, 501000, 11100, 11000},  // jump
          {kAudioPid, 11020, kNone, 11020, 11020},    // still the old clock
          {kAudioPid, 501520, kNone, 11520, 11520},
          {kVideoPid, 501600, 501500, 11600, 11500},
      },
      kAudioVideo);
  SCOPED_TRACE("audio leads");
  Replay(
      {
          {kVideoPid, 10100, 10000, 10100, 10000}, {kAudioPid, 10020, kNone, 10020, 10020},
          {kVideoPid, 10600, 10500, 10600, 10500}, {kAudioPid, 10520, kNone, 10520, 10520},
          {kVideoPid, 11100, 11000, 11100, 11000},
          {kAudioPid, 501020, kNone, 11020, 11020},   // already the new clock
          {kVideoPid, 501600, 501500, 11600, 11500},  // jump
          {kAudioPid, 501520, kNone, 11520, 11520},
      },
      kAudioVideo);
}

TEST(TimestampTrackTest, CorrectionScansRestorePositionAndReadMode) {
  const std::vector<Row> rows = {
      {kVideoPid, 10100, 10000, 10100, 10000}, {kAudioPid, 10020, kNone, 10020, 10020},
      {kVideoPid, 10600, 10500, 10600, 10500}, {kAudioPid, 10520, kNone, 10520, 10520},
      {kVideoPid, 501100, 501000, 11100, 11000}, {kAudioPid, 501020, kNone, 11020, 11020},
  };
  MemoryIo io(BuildFile(rows, 188));
  DemuxerSetup setup(io, 188, 0, kAudioVideo);
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);
  io.readMode = 5;
  io.ClearCalls();
  const PesHeaderParser audioParserBefore = ContextOf(setup.demuxer.pids, kAudioPid).pes;

  ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);  // the video jump
  EXPECT_EQ(packet.dts, 110000000);
  EXPECT_EQ(io.position, 5 * 188);
  EXPECT_EQ(io.readMode, 5);
  EXPECT_EQ(setup.demuxer.packetCounter, 5);
  const PesHeaderParser& audioParser = ContextOf(setup.demuxer.pids, kAudioPid).pes;
  EXPECT_EQ(audioParser.state, audioParserBefore.state);
  EXPECT_EQ(audioParser.headerBytes, audioParserBefore.headerBytes);
  // The look behind the jump and the correction each set mode 0 and give the
  // host's mode back.
  std::vector<int64_t> modes;
  for (const IoCall& call : io.calls)
    if (call.kind == IoCall::kSetReadMode) modes.push_back(call.a);
  EXPECT_EQ(modes, (std::vector<int64_t>{0, 5, 0, 5}));
  EXPECT_EQ(io.calls.back().kind, IoCall::kSetReadMode);

  ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);
  EXPECT_EQ(packet.pid, kAudioPid);
  EXPECT_EQ(ContextOf(setup.demuxer.pids, kVideoPid).track.offset, ContextOf(setup.demuxer.pids, kAudioPid).track.offset);
}

// Packets whose headers carry a PTS alone take their PID's offset once a
// track exists, and leave the track as it is.
TEST(TimestampTrackTest, BFramesAfterACorrectedJumpCarryTheCorrectedPts) {
  Replay(
      {
          // pid       pts     dts     delivered pts, dts
          {kVideoPid, 9900, kNone, 9900, kNone},     // before any track: raw
          {kVideoPid, 10120, 10000, 10120, 10000},   // I
          {kVideoPid, 10040, kNone, 10040, kNone},   // B
          {kVideoPid, 10240, 10080, 10240, 10080},   // P
          {kVideoPid, 400400, 400160, 10400, 10160}, // P after the jump: its own last step, 80 ms
          {kVideoPid, 400320, kNone, 10320, kNone},  // B: corrected too
          {kVideoPid, 400480, 400240, 10480, 10240}, // the B changed neither step nor raw DTS
      },
      kVideoOnly);
}

TEST(TimestampTrackTest, JumpBeforeTheEndOfTheFileIsDeliveredAsIs) {
  Replay(
      {
          {kVideoPid, 10100, 10000, 10100, 10000}, {kAudioPid, 10020, kNone, 10020, 10020},
          {kVideoPid, 10600, 10500, 10600, 10500}, {kAudioPid, 10520, kNone, 10520, 10520},
          {kVideoPid, 501100, 501000, 501100, 501000},  // no audio follows in the new time base
      },
      kAudioVideo);
}

// A program uses its own audio as reference: program 2's splice is corrected
// from program 2's audio, and program 1 keeps its clock.
TEST(TimestampTrackTest, EachProgramUsesItsOwnReference) {
  const std::vector<ProgramLayout> programs = {
      {1, 0x100, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}},
      {2, 0x200, {{kMediaVideo, kVideo2Pid}, {kMediaAudio, kAudio2Pid}}},
  };
  Replay(
      {
          {kVideo2Pid, 20100, 20000, 20100, 20000}, {kAudio2Pid, 20020, kNone, 20020, 20020},
          {kAudioPid, 10020, kNone, 10020, 10020},
          {kVideo2Pid, 20500, 20400, 20500, 20400}, {kAudio2Pid, 20520, kNone, 20520, 20520},
          {kAudioPid, 10520, kNone, 10520, 10520},
          {kVideo2Pid, 301100, 301000, 21100, 21000}, {kAudio2Pid, 301020, kNone, 21020, 21020},
          {kAudioPid, 11020, kNone, 11020, 11020},
          {kVideo2Pid, 301600, 301500, 21600, 21500}, {kAudio2Pid, 301520, kNone, 21520, 21520},
      },
      programs);
}

// An offset that would carry a timestamp out of 64 bits is not applied.
TEST(TimestampTrackTest, OffsetsOutOfRangeAreNotApplied) {
  TsBuilder ts(188);
  ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).PayloadBytes(100));
  MemoryIo io(ts.Bytes());
  DemuxerSetup setup(io, 188, 0, kAudioOnly);
  ContextOf(setup.demuxer.pids, kAudioPid).track = TimestampTrack{0, 10000000, INT64_MAX - 10, false, true, true};
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  ASSERT_EQ(ReadNextPacket(setup.demuxer, &packet, 0), 1);
  EXPECT_EQ(packet.dts, 10000000);
  EXPECT_EQ(packet.pts, 10000000);
}

TEST(TimestampTrackTest, NoCorrectionWithoutIo) {
  TsDemuxer demuxer;
  EXPECT_EQ(ComputeTimestampOffset(CursorOf(demuxer), demuxer.description, kVideoPid, 5000000000, 100000000,
                                   4900000000, 5000000),
            0);
}

// Video whose headers carry a PTS alone, with audio, across splices forward
// and backward: both go on where the clock run on from the start puts them,
// so they stay continuous and in step; video with B-frames too.
TEST(TimestampTrackTest, SplicesKeepVideoAndAudioInStep) {
  struct SpliceCase { const char* name; bool bFrames; int64_t jumpSeconds; };
  const SpliceCase cases[] = {
      {"PTS alone, +994 s", false, 994},
      {"PTS alone, -600 s", false, -600},
      {"B-frames, +994 s", true, 994},
      {"B-frames, -600 s", true, -600},
  };
  for (const SpliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    clocked::StreamShape shape;
    shape.bFrames = c.bFrames;
    shape.startTicks = 3600 * 90000;
    shape.splices = {{70 * clocked::kFrameTicks, c.jumpSeconds * 90000}};
    for (int32_t pid : {-1, int32_t{clocked::kVideoPid}, int32_t{clocked::kAudioPid}}) {
      SCOPED_TRACE(testing::Message() << "reading pid " << pid);
      std::vector<clocked::Delivered> delivered = clocked::ReadTimestamps(clocked::BuildStream(shape), pid);
      int64_t ptsDtsGap = 0;
      if (pid == -1) {
        const clocked::InStep worst = clocked::MeasureAgainstContinuousClock(shape, delivered, &ptsDtsGap);
        EXPECT_LE(worst.video, 2);
        EXPECT_LE(worst.audio, 2);
      }
      int64_t last = -1;
      for (const clocked::Delivered& d : delivered) {
        const int64_t t = clocked::DecodeTime(d);
        if (last != -1 && pid != -1) {
          EXPECT_LE(clocked::Distance(t, last), 1200000) << "packet " << d.index;
        }
        last = t;
        if (d.pid == clocked::kVideoPid && !c.bFrames) {
          EXPECT_EQ(d.dts, -1);
        }
      }
    }
  }
}

}  // namespace
// clang-format on
