// Damaged, truncated and hostile files, and hosts that misbehave: every
// operation gives its documented result, never reads without end, and (in
// the sanitizer build) touches no memory it should not and leaks nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_extensions.h"
#include "tests/support/memory_io.h"
#include "tests/support/plugin_drivers.h"
#include "tests/support/sample_streams.h"

namespace {

ProgramShape Shape() { return ProgramShape{}; }

ByteVector Valid() { return ProgramStream(Shape()); }

// The program's tables and frames, with `change` applied to every PES.
ByteVector WithPes(const std::function<PesBuilder(PesBuilder)>& change, int adaptationLength = -1) {
  const ProgramShape shape = Shape();
  TsBuilder ts;
  for (int i = 0; i < shape.frames; ++i) {
    if (i % 8 == 0) AppendTables(ts, shape);
    const uint64_t pts = shape.firstPts + static_cast<uint64_t>(i) * shape.ptsStep;
    ts.Pes(shape.videoPid, change(PesBuilder().Pts(pts + shape.ptsStep).Dts(pts).PayloadBytes(300)), 0,
           adaptationLength);
    ts.Pes(shape.audioPid, change(PesBuilder().StreamId(0xC0).Pts(pts).PayloadBytes(150)), 0, adaptationLength);
  }
  return ts.Bytes();
}

// The valid stream with a packet of the video PID after every frame whose
// adaptation_field_length byte is `length` (the payload flag set).
ByteVector WithAdaptationPackets(int length) {
  const ProgramShape shape = Shape();
  TsBuilder ts;
  for (int i = 0; i < shape.frames; ++i) {
    if (i % 8 == 0) AppendTables(ts, shape);
    AppendFrame(ts, shape, i);
    PacketFields fields;
    fields.pid = shape.videoPid;
    fields.adaptationLength = 0;
    fields.payload = ByteVector(183, 0x5A);
    ts.Packet(fields);
  }
  ByteVector bytes = ts.Bytes();
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
    if (bytes[at + 1] == 0x01 && bytes[at + 2] == 0x01 && bytes[at + 3] == 0x30 && bytes[at + 4] == 0 &&
        bytes[at + 5] == 0x5A)
      bytes[at + 4] = static_cast<uint8_t>(length);
  return bytes;
}

ByteVector WithTables(const ByteVector& pat, const ByteVector& pmt) {
  const ProgramShape shape = Shape();
  TsBuilder ts;
  for (int i = 0; i < shape.frames; ++i) {
    if (i % 8 == 0) ts.Section(0, pat).Section(shape.pmtPid, pmt);
    AppendFrame(ts, shape, i);
  }
  return ts.Bytes();
}

ByteVector ValidPat() { return PatSection({{1, Shape().pmtPid}}); }
ByteVector ValidPmt() {
  const ProgramShape s = Shape();
  return PmtSection(1, s.videoPid, {{s.videoType, s.videoPid}, {s.audioType, s.audioPid}});
}

// The program's two streams and more audio streams that carry no packets.
// 255 streams make 1275 bytes of stream loop, past the 1021 bytes that a
// section_length may give a PMT section; 200 streams still fit.
ByteVector PmtWithStreams(int count) {
  const ProgramShape s = Shape();
  std::vector<PmtStream> streams = {{s.videoType, s.videoPid}, {s.audioType, s.audioPid}};
  for (int i = 2; i < count; ++i) streams.push_back({0x03, static_cast<uint16_t>(0x400 + i)});
  return PmtSection(1, s.videoPid, streams);
}

ByteVector Prefix(ByteVector bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

struct MalformedCase {
  const char* name;
  std::function<ByteVector()> bytes;
  bool described;  // GetFileInfo gives a description and OpenDemux a demuxer
};

const std::vector<MalformedCase>& MalformedCases() {
  static const std::vector<MalformedCase> cases = {
      {"empty file", [] { return ByteVector{}; }, false},
      {"one byte", [] { return ByteVector{0x47}; }, false},
      // A sync run must reach within one stride of the end of the 4096-byte window.
      {"3892 bytes of clean packets", [] { return Prefix(Valid(), 3892); }, false},
      {"garbage only", [] { return TsBuilder().Junk(50000).Bytes(); }, false},
      {"null packets only", [] { return TsBuilder().NullPackets(400).Bytes(); }, false},
      {"PAT without PMT",
       [] {
         return TsBuilder().Pat({{1, 0x100}}).NullPackets(200).Bytes();
       },
       false},
      {"PMT with 255 streams", [] { return WithTables(ValidPat(), PmtWithStreams(255)); }, false},
      {"PMT with 200 streams", [] { return WithTables(ValidPat(), PmtWithStreams(200)); }, true},
      {"PAT section_length too long",
       [] {
         return WithTables(PatSection({{1, 0x100}}, 1, 0, 8), ValidPmt());
       },
       false},
      {"PAT section_length too short",
       [] {
         return WithTables(PatSection({{1, 0x100}}, 1, 0, -4), ValidPmt());
       },
       false},
      {"PMT section_length too long",
       [] {
         const ProgramShape s = Shape();
         return WithTables(
             ValidPat(), PmtSection(1, s.videoPid, {{s.videoType, s.videoPid}, {s.audioType, s.audioPid}}, {}, 0, 40));
       },
       false},
      // Every header spans two packets; the start-time scan parses one packet at
      // a time, finds no start time, and every stream goes for want of a duration.
      {"PES_header_data_length 255", [] { return WithPes([](PesBuilder p) { return p.HeaderDataLength(255); }); },
       false},
      {"PES_packet_length smaller than the header",
       [] { return WithPes([](PesBuilder p) { return p.PacketLength(3); }); }, true},
      {"adaptation field length 0 before every PES", [] { return WithPes([](PesBuilder p) { return p; }, 0); }, true},
      {"adaptation field length 183 packets", [] { return WithAdaptationPackets(183); }, true},
      {"adaptation field length 255 packets", [] { return WithAdaptationPackets(255); }, true},
      // The end-of-file scan searches backwards for sync from the packet before it.
      {"last packet without its sync byte",
       [] {
         ByteVector bytes = Valid();
         bytes[bytes.size() - 188] = 0x00;
         return bytes;
       },
       true},
      // The low 32 bits of every PTS and DTS are 0xFFFFFFFF, the value that means none.
      {"timestamps all 0xFFFFFFFF",
       [] { return WithPes([](PesBuilder p) { return p.Pts(0x1FFFFFFFFull).Dts(0x1FFFFFFFFull); }); }, false},
  };
  return cases;
}

class MalformedFilesTest : public testing::Test {
 protected:
  void SetUp() override { SilenceHostLog(); }
  void TearDown() override {
    for (int32_t op = kFailDescCreate; op <= kFailDescNewExtraData; ++op) HostFailAfter(op, -1);
  }
};

// Over a host that accepts seeks past the end and over one that refuses them,
// with the same description and the same packets from both.
TEST_F(MalformedFilesTest, EachGivesItsDocumentedResult) {
  for (const MalformedCase& c : MalformedCases()) {
    const ByteVector bytes = c.bytes();
    DescribeOutcome firstDescribed;
    SessionOutcome firstPlayed;
    for (PastEndSeek seek : kBothPastEndSeeks) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(seek));
      MemoryIo describeIo(bytes);
      describeIo.pastEndSeek = seek;
      const DescribeOutcome described = DescribeFile(describeIo);
      EXPECT_EQ(described.problem, "");
      EXPECT_EQ(described.described, c.described);

      MemoryIo playIo(bytes);
      playIo.pastEndSeek = seek;
      const SessionOutcome played = PlayFile(playIo);
      EXPECT_EQ(played.problem, "");
      EXPECT_EQ(played.opened, c.described);
      if (!played.opened) {
        EXPECT_EQ(playIo.readMode, 0) << "a failed open leaves the read mode at 0";
      } else {
        EXPECT_GT(played.delivered, 0);
      }
      if (seek == PastEndSeek::kAccepted) {
        firstDescribed = described;
        firstPlayed = played;
      } else {
        EXPECT_EQ(described.text, firstDescribed.text);
        EXPECT_EQ(played.delivered, firstPlayed.delivered);
      }
    }
  }
}

// Cut at every packet boundary and in the middle of every packet, in the three
// framings: short files fail to open, longer ones open and read to their cut.
TEST_F(MalformedFilesTest, FilesCutAnywhere) {
  for (int packetSize : {188, 192, 204}) {
    ProgramShape shape = Shape();
    shape.packetSize = packetSize;
    const ByteVector whole = ProgramStream(shape);
    for (size_t cut = 0; cut < whole.size(); cut += static_cast<size_t>(packetSize) / 2) {
      SCOPED_TRACE(testing::Message() << packetSize << "-byte packets cut at " << cut);
      MemoryIo describeIo(Prefix(whole, cut));
      const DescribeOutcome described = DescribeFile(describeIo);
      EXPECT_EQ(described.problem, "");
      MemoryIo playIo(Prefix(whole, cut));
      const SessionOutcome played = PlayFile(playIo);
      EXPECT_EQ(played.problem, "");
      EXPECT_EQ(played.opened, described.described);
      if (cut < 3893) {
        EXPECT_FALSE(described.described);
      }
    }
  }
}

struct HostCase {
  const char* name;
  std::function<void(MemoryIo&)> misbehave;
  int32_t failingOperation;  // -1: the description library behaves
  int32_t successes;
  HostLies lies = {};
};

// Reads that come short, seeks that fail (negative results), callbacks whose
// results lie, and a description library that runs out, at many points of
// the probe and the session.
TEST_F(MalformedFilesTest, MisbehavingHosts) {
  const ByteVector vc1 = [] {
    ProgramShape shape = Shape();
    shape.videoType = 0xEA;
    return ProgramStream(shape);
  }();
  std::vector<HostCase> cases = {
      {"every read short", [](MemoryIo& io) { io.maxReadSize = 100; }, -1, 0},
      {"reads of at most 1000 bytes", [](MemoryIo& io) { io.maxReadSize = 1000; }, -1, 0},
      {"second DescAddStream fails", [](MemoryIo&) {}, kFailDescAddStream, 1},
      {"DescAlloc fails", [](MemoryIo&) {}, kFailDescAlloc, 0},
      {"DescNewExtraData fails", [](MemoryIo&) {}, kFailDescNewExtraData, 0},
  };
  const auto none = [](MemoryIo&) {};
  for (int64_t size : {int64_t{-1}, int64_t{0}, int64_t{100}, int64_t{1} << 40, INT64_MAX, INT64_MIN})
    cases.push_back({"getSize lies", none, -1, 0, {kSizeLie, 0, size}});
  cases.push_back({"seeks report 1", none, -1, 0, {kSeekReportsOne, 0, 0}});
  cases.push_back({"no tell callback", none, -1, 0, {kNoTell, 0, 0}});
  cases.push_back({"no getSize callback", none, -1, 0, {kNoGetSize, 0, 0}});
  cases.push_back({"no setReadMode callback", none, -1, 0, {kNoSetReadMode, 0, 0}});
  for (int n : {1, 2, 3, 5, 8, 13, 21, 40, 80, 120}) {
    cases.push_back({"tell gives -1", none, -1, 0, {kTellFails, n, 0}});
    cases.push_back({"read gives -1", none, -1, 0, {kReadFails, n, 0}});
    cases.push_back({"read reports a byte more", none, -1, 0, {kReadOverReports, n, 0}});
    cases.push_back({"short read", [n](MemoryIo& io) { io.shortReadAt = n; }, -1, 0});
    cases.push_back({"failed read", [n](MemoryIo& io) { io.failReadAt = n; }, -1, 0});
    cases.push_back({"failed seek", [n](MemoryIo& io) { io.failSeekAt = n; }, -1, 0});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const HostCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.name << " (case " << i << ")");
    MemoryIo describeIo(vc1);
    c.misbehave(describeIo);
    if (c.failingOperation >= 0) HostFailAfter(c.failingOperation, c.successes);
    EXPECT_EQ(DescribeFile(describeIo, c.lies).problem, "");

    MemoryIo playIo(vc1);
    c.misbehave(playIo);
    if (c.failingOperation >= 0) HostFailAfter(c.failingOperation, c.successes);
    EXPECT_EQ(PlayFile(playIo, c.lies).problem, "");
    if (c.failingOperation >= 0) HostFailAfter(c.failingOperation, -1);
  }
}

// Results that the misbehaviour decides on its own.
TEST_F(MalformedFilesTest, HostFailuresThatDecideTheResult) {
  const ByteVector bytes = Valid();
  {
    SCOPED_TRACE("every read short");
    MemoryIo io(bytes);
    io.maxReadSize = 100;
    EXPECT_FALSE(DescribeFile(io).described);
  }
  {
    SCOPED_TRACE("DescCreate fails");
    MemoryIo io(bytes);
    HostFailAfter(kFailDescCreate, 0);
    EXPECT_FALSE(DescribeFile(io).described);
    EXPECT_EQ(io.calls.size(), 0u) << "no callback before DescCreate";
    HostFailAfter(kFailDescCreate, -1);
  }
  {
    SCOPED_TRACE("every DescAddStream fails");
    MemoryIo io(bytes);
    HostFailAfter(kFailDescAddStream, 0);
    EXPECT_FALSE(DescribeFile(io).described);
    HostFailAfter(kFailDescAddStream, -1);
  }
  {
    SCOPED_TRACE("second DescAddStream fails");
    MemoryIo io(bytes);
    HostFailAfter(kFailDescAddStream, 1);
    const DescribeOutcome outcome = DescribeFile(io);
    EXPECT_TRUE(outcome.described);
    EXPECT_EQ(outcome.streams, 1);
    HostFailAfter(kFailDescAddStream, -1);
  }
}

}  // namespace
