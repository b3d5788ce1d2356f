// The probe sequence end to end on builder-made files whose streams carry
// timestamps: programs and streams found, programs without video or audio
// pruned, and every exit leaving the host's state as it should.
#include "probe/probe_file.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host_extensions.h"
#include "probe/psi_phases.h"
#include "tests/support/memory_io.h"
#include "tests/support/plugin_drivers.h"
#include "tests/support/sample_streams.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

struct ProbeRun {
  MediaFileDesc* desc = nullptr;
  int32_t packetSize = -5;  // values a failed probe must leave alone
  int32_t startOffset = -5;
  std::string output;
};

ProbeRun Probe(IoCallbacks io) {
  ProbeRun run;
  StdoutCapture capture;
  run.desc = ProbeFile(io, &run.packetSize, &run.startOffset);
  run.output = capture.Text();
  return run;
}

struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

// A null packet byte at `offset` of a 188-byte stream that starts at 0.
uint8_t NullPacketByte(int64_t offset) {
  static constexpr uint8_t kHeader[4] = {0x47, 0x1F, 0xFF, 0x10};
  const int64_t at = offset % 188;
  return at < 4 ? kHeader[at] : 0xFF;
}

const std::vector<PmtStream> kAvcAndAac = {{0x1B, 0x101}, {0x0F, 0x102}};

// What every stream needs to stay in the description: a first timestamp near
// the start (PTS 1 s) and a later one near the end (PTS 3 s).
ByteVector WithTimestamps(TsBuilder builder, const std::vector<uint16_t>& pids) {
  for (uint16_t pid : pids) builder.Pes(pid, PesBuilder().StreamId(0xE0).Pts(90000).PayloadBytes(50));
  builder.NullPackets(30);
  for (uint16_t pid : pids) builder.Pes(pid, PesBuilder().StreamId(0xE0).Pts(270000).PayloadBytes(50));
  return builder.Bytes();
}

std::vector<uint16_t> PidsFrom(uint16_t first, uint16_t count) {
  std::vector<uint16_t> pids;
  for (uint16_t i = 0; i < count; ++i) pids.push_back(static_cast<uint16_t>(first + i));
  return pids;
}

TEST(ProbeFileTest, DescribesOneProgramInEveryFraming) {
  struct Case {
    const char* name;
    int packetSize;
    int junk;
    int32_t firstSync;
  };
  const Case cases[] = {
      {"ts188", 188, 0, 0},     {"m2ts192", 192, 0, 4},     {"fec204", 204, 0, 0},
      {"junk188", 188, 37, 37}, {"junk204", 204, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder builder(c.packetSize);
    builder.Junk(c.junk).NullPackets(2).Pat({{0, 0x10}, {1, 0x100}}).NullPackets(3).Pmt(0x100, 1, 0x101, kAvcAndAac);
    MemoryIo file(WithTimestamps(builder, {0x101, 0x102}));
    ProbeRun run = Probe(file.Callbacks());
    OwnedDescription owned(run.desc);
    ASSERT_NE(run.desc, nullptr);

    EXPECT_EQ(run.packetSize, c.packetSize);
    EXPECT_EQ(run.startOffset, c.firstSync);
    EXPECT_EQ(file.position, c.firstSync);
    EXPECT_EQ(file.readMode, 7);
    EXPECT_EQ(run.desc->formatCode, 0x20205354u);
    EXPECT_EQ(std::u16string(run.desc->formatName), u"Transport Stream");

    ASSERT_EQ(run.desc->programCount, 1);
    const ProgramDesc& program = run.desc->programs[0];
    EXPECT_EQ(program.programNumber, 1u);
    EXPECT_EQ(program.pmtPid, 0x100u);
    ASSERT_EQ(program.videoCount, 1);
    ASSERT_EQ(program.audioCount, 1);
    EXPECT_EQ(program.videoStreams[0].pid, 0x101);
    EXPECT_EQ(program.videoStreams[0].codecCode, FourCc("T264"));
    EXPECT_EQ(program.videoStreams[0].startTime, 10000000);
    EXPECT_EQ(std::u16string(program.videoStreams[0].streamName), u"H.264 Video");
    EXPECT_EQ(program.audioStreams[0].pid, 0x102);
    EXPECT_EQ(program.audioStreams[0].codecCode, FourCc("TAAC"));
    EXPECT_NE(run.output.find("New PAT\n"), std::string::npos);
    EXPECT_NE(run.output.find("New active PMT\n"), std::string::npos);
  }
}

// Which programs survive the PMT phase and the pruning after it.
TEST(ProbeFileTest, KeepsOnlyProgramsWhosePmtArrivesWithVideoOrAudio) {
  struct Case {
    const char* name;
    ByteVector bytes;
    std::vector<uint32_t> programs;  // program numbers left, in order
  };
  auto start = [](std::vector<PatEntry> pat) {
    TsBuilder builder;
    builder.Pat(pat).NullPackets(1);
    return builder;
  };
  std::vector<Case> cases;
  cases.push_back({"two programs",
                   WithTimestamps(start({{1, 0x100}, {2, 0x200}})
                                      .Pmt(0x100, 1, 0x101, kAvcAndAac)
                                      .Pmt(0x200, 2, 0x201, {{0x02, 0x201}, {0x81, 0x202}}),
                                  {0x101, 0x102, 0x201, 0x202}),
                   {1, 2}});
  // Every packet of a shared PID goes to the first program with it, whose
  // decoder only takes its own program's section.
  cases.push_back(
      {"shared PMT PID",
       WithTimestamps(
           start({{1, 0x100}, {2, 0x100}}).Pmt(0x100, 2, 0x201, {{0x02, 0x201}}).Pmt(0x100, 1, 0x101, kAvcAndAac),
           {0x101, 0x102, 0x201}),
       {1}});
  {
    // Program 1's PMT PID delivers its 10th packet before program 2's PMT.
    TsBuilder builder = start({{1, 0x100}, {2, 0x200}});
    for (int i = 0; i < kPmtPacketLimit; ++i) builder.Pmt(0x100, 1, 0x101, kAvcAndAac);
    builder.Pmt(0x200, 2, 0x201, {{0x02, 0x201}});
    cases.push_back({"PMT after the limit", WithTimestamps(builder, {0x101, 0x102, 0x201}), {1}});
  }
  {
    // Program 2's PMT is tested at its first packet only, then completes and
    // stays, the phase going on to the end of the file.
    std::vector<PmtStream> many;
    for (uint16_t i = 0; i < 60; ++i) many.push_back({static_cast<uint8_t>(i % 2 ? 0x03 : 0x02), uint16_t(0x300 + i)});
    std::vector<uint16_t> pids = PidsFrom(0x300, 60);
    pids.insert(pids.end(), {0x101, 0x102});
    cases.push_back(
        {"PMT over several packets",
         WithTimestamps(start({{1, 0x100}, {2, 0x200}}).Pmt(0x100, 1, 0x101, kAvcAndAac).Pmt(0x200, 2, 0x201, many),
                        pids),
         {1, 2}});
  }
  cases.push_back({"neither video nor audio",
                   WithTimestamps(start({{1, 0x100}, {2, 0x200}, {3, 0x300}})
                                      .Pmt(0x100, 1, 0x101, {{0x06, 0x101}, {0x05, 0x102}})
                                      .Pmt(0x200, 2, 0x201, {{0x81, 0x201}})
                                      .Pmt(0x300, 3, 0x301, {{0x11, 0x301}, {0x86, 0x302}}),
                                  {0x101, 0x102, 0x201, 0x301, 0x302}),
                   {2}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo file(c.bytes);
    ProbeRun run = Probe(file.Callbacks());
    OwnedDescription owned(run.desc);
    ASSERT_NE(run.desc, nullptr);
    std::vector<uint32_t> left;
    for (int32_t i = 0; i < run.desc->programCount; ++i) left.push_back(run.desc->programs[i].programNumber);
    EXPECT_EQ(left, c.programs);
  }
}

TEST(ProbeFileTest, PmtOverSeveralPacketsGivesEveryStreamOnce) {
  std::vector<PmtStream> many;
  for (uint16_t i = 0; i < 60; ++i) many.push_back({static_cast<uint8_t>(i % 2 ? 0x03 : 0x02), uint16_t(0x300 + i)});
  TsBuilder builder;
  builder.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, many).Pmt(0x100, 1, 0x101, many);
  ASSERT_GT(PmtSection(1, 0x101, many).size(), 183u);  // really spans packets
  MemoryIo file(WithTimestamps(builder, PidsFrom(0x300, 60)));
  ProbeRun run = Probe(file.Callbacks());
  OwnedDescription owned(run.desc);
  ASSERT_NE(run.desc, nullptr);
  ASSERT_EQ(run.desc->programCount, 1);
  const ProgramDesc& program = run.desc->programs[0];
  ASSERT_EQ(program.videoCount, 30);
  ASSERT_EQ(program.audioCount, 30);
  for (int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(program.videoStreams[i].pid, 0x300 + 2 * i);
    EXPECT_EQ(program.audioStreams[i].pid, 0x301 + 2 * i);
  }
}

// Reads made by each forward pass; every pass begins with an absolute seek to
// the first packet.
std::vector<int> ReadsPerPass(const MemoryIo& file, int64_t startOffset) {
  std::vector<int> passes;
  for (const IoCall& call : file.calls) {
    if (call.kind == IoCall::kSeek && call.b == kSeekSet && call.a == startOffset) passes.push_back(0);
    if (call.kind == IoCall::kRead && !passes.empty()) ++passes.back();
  }
  return passes;
}

TEST(ProbeFileTest, PatAndPmtPhasesStopOnceTheyHaveWhatTheyNeed) {
  TsBuilder builder;
  builder.NullPackets(4)
      .Pat({{1, 0x100}, {2, 0x200}})
      .Pat({{1, 0x100}, {2, 0x200}})  // packets 4, 5
      .NullPackets(2)
      .Pmt(0x100, 1, 0x101, kAvcAndAac)  // packet 8
      .NullPackets(3)
      .Pmt(0x200, 2, 0x201, {{0x02, 0x201}})  // packet 12
      .Pmt(0x100, 1, 0x101, kAvcAndAac)
      .Pmt(0x200, 2, 0x201, {{0x02, 0x201}});
  MemoryIo file(WithTimestamps(builder, {0x101, 0x102, 0x201}));
  ProbeRun run = Probe(file.Callbacks());
  OwnedDescription owned(run.desc);
  ASSERT_NE(run.desc, nullptr);
  EXPECT_EQ(run.desc->programCount, 2);
  const std::vector<int> passes = ReadsPerPass(file, 0);
  ASSERT_GE(passes.size(), 4u);
  EXPECT_EQ(passes[0], 1);       // the window
  EXPECT_EQ(passes[1], 4 + 1);   // the PAT phase, up to the first PAT
  EXPECT_EQ(passes[2], 12 + 1);  // the PMT phase, up to program 2's first PMT packet
  // One dump per table: neither phase went on to the repeated tables.
  EXPECT_EQ(run.output.find("New PAT"), run.output.rfind("New PAT"));
  EXPECT_EQ(run.output.find("program_number : 1"), run.output.rfind("program_number : 1"));
}

TEST(ProbeFileTest, PatWithOnlyProgramZeroFailsAfterItsPacketLimit) {
  TsBuilder builder;
  builder.Pat({{0, 0x10}});
  MemoryIo file(builder.Bytes());
  // Null packets well past the limit, made on demand.
  file.SetGeneratedTail(int64_t{kPatPacketLimit + 100} * 188, NullPacketByte);
  ProbeRun run = Probe(file.Callbacks());
  EXPECT_EQ(run.desc, nullptr);
  int packetReads = 0;
  for (const IoCall& call : file.calls)
    if (call.kind == IoCall::kRead && call.a == 188 && call.b == 188) ++packetReads;
  EXPECT_EQ(packetReads, kPatPacketLimit);
  EXPECT_EQ(file.readMode, 7);
  EXPECT_NE(run.output.find("    |              0 @ 0x10 (16)\n"), std::string::npos);
}

TEST(ProbeFileTest, FailureExitsRestoreTheReadModeAndLeaveTheOutputs) {
  struct Case {
    const char* name;
    ByteVector bytes;
  };
  ByteVector garbage(8000, 0x00);
  for (size_t i = 0; i < garbage.size(); i += 97) garbage[i] = 0x47;  // stray sync bytes, no stride
  TsBuilder noPat, noPmt, noStreams;
  noPat.NullPackets(40);
  noPmt.Pat({{1, 0x100}}).NullPackets(40);
  noStreams.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, {}).NullPackets(40);
  ByteVector shortFile = TsBuilder().Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, kAvcAndAac).NullPackets(18).Bytes();
  ASSERT_LE(shortFile.size(), 3892u);
  // Streams that never carry a timestamp keep no duration.
  TsBuilder noTimestamps;
  noTimestamps.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, kAvcAndAac).NullPackets(40);
  // A packet without its sync byte behind the detection window, before the
  // streams' first timestamps, that no packet start follows: every other one
  // is damaged too.
  TsBuilder damaged;
  damaged.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, kAvcAndAac).NullPackets(28).DamageSync(25).DamageSync(27).DamageSync(29);
  damaged.Pes(0x101, PesBuilder().StreamId(0xE0).Pts(90000).PayloadBytes(50))
      .Pes(0x102, PesBuilder().StreamId(0xC0).Pts(90000).PayloadBytes(50))
      .NullPackets(30)
      .Pes(0x101, PesBuilder().StreamId(0xE0).Pts(270000).PayloadBytes(50))
      .Pes(0x102, PesBuilder().StreamId(0xC0).Pts(270000).PayloadBytes(50));
  const Case cases[] = {
      {"empty file", {}},
      {"no packet size", garbage},
      {"3892 bytes or less", shortFile},
      {"no PAT", noPat.Bytes()},
      {"no PMT", noPmt.Bytes()},
      {"empty PMT", noStreams.Bytes()},
      {"no timestamps", noTimestamps.Bytes()},
      {"damaged packet in the first-timestamp scan", damaged.Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo file(c.bytes);
    ProbeRun run = Probe(file.Callbacks());
    EXPECT_EQ(run.desc, nullptr);
    EXPECT_EQ(run.packetSize, -5);
    EXPECT_EQ(run.startOffset, -5);
    EXPECT_EQ(file.readMode, 7);
    ASSERT_GE(file.CountOf(IoCall::kSetReadMode), 2);
    EXPECT_EQ(file.calls.front().kind, IoCall::kSetReadMode);
    EXPECT_EQ(file.calls.front().a, 0);
  }
}

TEST(ProbeFileTest, MissingReadOrSeekOrDescriptionCallsNothing) {
  TsBuilder builder;
  builder.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, kAvcAndAac).NullPackets(30);
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    MemoryIo file(builder.Bytes());
    IoCallbacks io = file.Callbacks();
    if (variant == 0) io.read = nullptr;
    if (variant == 1) io.seek = nullptr;
    if (variant == 2) HostFailAfter(kFailDescCreate, 0);
    ProbeRun run = Probe(io);
    HostFailAfter(kFailDescCreate, -1);
    EXPECT_EQ(run.desc, nullptr);
    EXPECT_EQ(run.packetSize, -5);
    EXPECT_TRUE(file.calls.empty());
  }
}

TEST(ProbeFileTest, HostWithoutTellSizeOrReadModeStillProbes) {
  TsBuilder builder;
  builder.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, kAvcAndAac);
  MemoryIo file(WithTimestamps(builder, {0x101, 0x102}));
  IoCallbacks io = file.Callbacks();
  io.tell = nullptr;
  io.getSize = nullptr;
  io.setReadMode = nullptr;
  ProbeRun run = Probe(io);
  OwnedDescription owned(run.desc);
  ASSERT_NE(run.desc, nullptr);
  EXPECT_EQ(run.desc->programCount, 1);
  EXPECT_EQ(run.packetSize, 188);
}

// 40 s of MPEG-2 video at 25 frames a second, about 36 packets a frame, with
// MPEG-1 audio for its first 3 s only: about 37000 packets, the audio's all
// among the first 3000.
ByteVector AudioStopsEarly() {
  const ProgramShape shape;
  TsBuilder ts;
  for (int i = 0; i < 1000; ++i) {
    if (i % 25 == 0) AppendTables(ts, shape);
    const uint64_t dts = shape.firstPts + static_cast<uint64_t>(i) * shape.ptsStep;
    ByteVector video = VideoHeaderBytes(shape.videoType);
    video.resize(6500, 0x33);
    ts.Pes(shape.videoPid, PesBuilder().Pts(dts + shape.ptsStep).Dts(dts).Payload(video));
    if (i < 75)
      ts.Pes(shape.audioPid, PesBuilder().StreamId(0xC0).Pts(dts).Payload(ByteVector{0xFF, 0xFD, 0x84, 0x04}));
  }
  return ts.Bytes();
}

// About 600 KB of the same program, audio throughout, the last packet's sync
// byte damaged.
ByteVector DamagedLastPacket() {
  ProgramShape shape;
  shape.frames = 1200;
  ByteVector bytes = ProgramStream(shape);
  bytes[bytes.size() - 188] = 0x00;
  return bytes;
}

// Files whose end the last-timestamp scan reaches by a backward search for
// sync or not at all: the same description over a host that accepts seeks
// past the end (POSIX, Windows) and over one that refuses them, and every
// stream kept.
TEST(ProbeFileTest, EndOfFileScanGivesOneDescriptionOnEveryHost) {
  struct Case {
    const char* name;
    ByteVector bytes;
    uint32_t audioFlags;   // 3: the audio's duration is the file's
    double videoDuration;  // within 0.2 s: the search for sync skips the packets of one block
  };
  const uint64_t kStep = ProgramShape().ptsStep;
  const Case cases[] = {
      {"audio that stops after its first 3 s", AudioStopsEarly(), 3, 999 * kStep / 90000.0},
      {"last packet without its sync byte", DamagedLastPacket(), 0, 1199 * kStep / 90000.0},
  };
  for (const Case& c : cases) {
    std::string first;
    for (PastEndSeek seek : kBothPastEndSeeks) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(seek));
      MemoryIo file(c.bytes);
      file.pastEndSeek = seek;
      file.recordCalls = false;
      ProbeRun run = Probe(file.Callbacks());
      OwnedDescription owned(run.desc);
      ASSERT_NE(run.desc, nullptr);
      ASSERT_EQ(run.desc->programCount, 1);
      const ProgramDesc& program = run.desc->programs[0];
      ASSERT_EQ(program.videoCount, 1);
      ASSERT_EQ(program.audioCount, 1);
      EXPECT_EQ(program.videoStreams[0].streamFlags, 0u);
      EXPECT_NEAR(program.videoStreams[0].duration, c.videoDuration, 0.2);
      EXPECT_EQ(program.audioStreams[0].streamFlags, c.audioFlags);
      if (c.audioFlags == 3) {
        EXPECT_DOUBLE_EQ(program.audioStreams[0].duration, run.desc->duration);
      } else {
        EXPECT_NEAR(program.audioStreams[0].duration, c.videoDuration, 0.2);
      }
      const std::string text = DescriptionText(*run.desc);
      if (first.empty()) first = text;
      EXPECT_EQ(text, first);
    }
  }
}

}  // namespace
