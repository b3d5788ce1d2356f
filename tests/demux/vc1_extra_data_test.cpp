// The sequence-header bytes of VC-1 streams, from payloads built in memory.
#include "demux/vc1_extra_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/host_extensions.h"
#include "plugin/operations.h"
#include "tests/demux/demuxer_fixture.h"
#include "tests/support/sample_streams.h"
#include "tests/support/ts_builder.h"

namespace {

// Builds transport streams in memory and checks which leading bytes of a VC-1 payload are taken as
// the stream's headers. The byte search is tested on plain arrays first. After that, whole files
// with VC-1 and audio PES packets go through a demuxer, either hand-built or opened through the
// host's operations. Tests usually read a few packets as the host would, ask for the header bytes,
// then check that the reading position is back where it was. Some run a second demuxer over the
// same file without asking, so its next packets show what an undisturbed host would get.
constexpr int32_t kVc1Pid = 0x101;
constexpr int32_t kAudioPid = 0x102;

ByteVector Filler(size_t count) {  // never 0x00, so never a start code
  ByteVector bytes(count);
  // Values run from 0x10 to 0xEF and then repeat. Each call starts again at 0x10, so Filler(50)
  // equals the first 50 bytes of any longer filler, and a test can rebuild the expected bytes.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i % 0xE0);
  return bytes;
}

ByteVector Join(const std::vector<ByteVector>& parts) {
  ByteVector all;
  for (const ByteVector& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

ByteVector StartCode(uint8_t suffix) { return {0x00, 0x00, 0x01, suffix}; }

// Sequence header with 20 bytes, entry-point header with 6, then a frame: 34 bytes of headers.
const ByteVector kHeadersThenFrame =
    Join({StartCode(0x0F), Filler(20), StartCode(0x0E), Filler(6), StartCode(0x0D), Filler(60)});
// Offset 50 differs from the 34 of kHeadersThenFrame, so the size of a result tells which payload
// it came from.
const ByteVector kFiftyThenSlice = Join({Filler(50), StartCode(0x0B), Filler(30)});
const ByteVector kFrameFirst = Join({StartCode(0x0D), Filler(40)});
// These are the same 34 header bytes, but no other start code follows to mark their end, so the
// search must report 0 and not 34.
const ByteVector kHeadersOnly = Join({StartCode(0x0F), Filler(20), StartCode(0x0E), Filler(6)});

// Suffixes 0x0F and 0x0E belong to the headers and are stepped over; the search stops at the first
// start code with another suffix. For the first case that is 4 + 20 + 4 + 6 = 34. A result of 0
// covers both a start code at offset 0 and none at all, since neither leaves header bytes to
// return.
TEST(FindSequenceHeaderEndTest, GivesTheOffsetOfTheFirstOtherStartCode) {
  struct Case {
    const char* name;
    ByteVector bytes;
    int32_t expected;
  };
  const Case cases[] = {
      {"sequence and entry-point headers, then a frame", kHeadersThenFrame, 34},
      {"50 bytes without start codes, then a slice", kFiftyThenSlice, 50},
      {"frame start code at offset 0", kFrameFirst, 0},
      {"no start code", Filler(120), 0},
      {"headers up to the end", kHeadersOnly, 0},
      {"start code cut off at the end", Join({Filler(10), {0x00, 0x00, 0x01}}), 0},
      {"frame start code after one byte", Join({{0xFF}, StartCode(0x0D)}), 1},
      {"zero bytes ahead of the start code stay in front of it", Join({{0x00, 0x00}, StartCode(0x0D)}), 2},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSequenceHeaderEnd(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.expected);
  }
  // A null pointer must give 0 even when the size claims there are bytes.
  EXPECT_EQ(FindSequenceHeaderEnd(nullptr, 10), 0);
}

// The bytes go together with the offset of the first packet's sync byte, which depends on the
// framing and which the hand-built demuxer needs as its start.
struct BuiltFile {
  ByteVector bytes;
  int32_t startOffset;
};

// Each payload is one PES of the VC-1 PID; an audio PES whose payload holds a
// start code lies between them, and two null packets close the file.
BuiltFile Vc1File(int packetSize, const std::vector<ByteVector>& payloads, int leadingNulls = 2) {
  TsBuilder builder(packetSize);
  builder.NullPackets(leadingNulls);
  for (const ByteVector& payload : payloads) {
    builder.Pes(kVc1Pid, PesBuilder().StreamId(0xFD).Pts(90000).Dts(86400).Payload(payload));
    // In the tests that expect 34 bytes or null, a scan that ignored the PID would stop at this
    // payload and return 50 bytes.
    builder.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(90000).Payload(kFiftyThenSlice));
  }
  builder.NullPackets(2);
  return {builder.Bytes(), static_cast<int32_t>(builder.SyncOffset(0))};
}

// Only the video codec varies, so a test can turn the same PID into a stream that is not VC-1.
std::vector<FixtureStream> Vc1Streams(uint32_t codec) {
  return {{kMediaVideo, kVc1Pid, codec}, {kMediaAudio, kAudioPid, FourCc("MP1A")}};
}

struct HostRead {
  int32_t pid;
  ByteVector bytes;
};

// The packet only points into the local buffer, so the result carries its own copy of the bytes. A
// failed read is recorded with EXPECT because ASSERT needs a function returning void; the caller
// then carries on.
HostRead ReadAnyPacket(TsDemuxer& demuxer) {
  ByteVector buffer(static_cast<size_t>(demuxer.packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  EXPECT_EQ(ReadPacket(&demuxer, &packet, 0), 1);
  return {packet.pid, buffer};
}

// Reads through the pointer, so callers assert that it is not null first, and they call this
// before the release.
ByteVector Bytes(const ExtraData* extra) { return ByteVector(extra->data, extra->data + extra->size); }

TEST(GetStreamExtraDataTest, CopiesTheHeadersAndReturnsToTheHostsPacket) {
  const int32_t framings[] = {188, 192, 204};
  for (int32_t packetSize : framings) {
    for (uint32_t codec : {FourCc("TVC1"), FourCc("VC1 ")}) {
      SCOPED_TRACE(testing::Message() << packetSize << "-byte packets, codec " << std::hex << codec);
      // A frame start code at offset 0 and a payload without start codes come first.
      const BuiltFile file = Vc1File(packetSize, {kFrameFirst, Filler(150), kHeadersThenFrame, kFiftyThenSlice});
      HandBuiltDemuxer hand(file.bytes, packetSize, file.startOffset, Vc1Streams(codec));
      HandBuiltDemuxer reference(file.bytes, packetSize, file.startOffset, Vc1Streams(codec));
      // The host stands past the headers, at the 50-byte case.
      for (int i = 0; i < 8; ++i) {
        // Two null packets and three pairs of video and audio PES, each fitting one packet, make 8
        // reads. The next VC-1 payload is the 50-byte one, so a scan starting here instead of at
        // the file's start would return 50 bytes and not 34.
        ReadAnyPacket(hand.demuxer);
        ReadAnyPacket(reference.demuxer);
      }

      ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
      ASSERT_NE(extra, nullptr);
      EXPECT_EQ(Bytes(extra), ByteVector(kHeadersThenFrame.begin(), kHeadersThenFrame.begin() + 34));
      DescReleaseExtraData(extra);

      EXPECT_EQ(hand.demuxer.packetCounter, 8);
      EXPECT_EQ(hand.memory.readMode, 7);
      // The counter alone could be right while the file position is wrong, so the next packet is
      // compared byte for byte with the one from the untouched reference.
      const HostRead next = ReadAnyPacket(hand.demuxer);
      const HostRead expected = ReadAnyPacket(reference.demuxer);
      EXPECT_EQ(next.pid, expected.pid);
      EXPECT_EQ(next.bytes, expected.bytes);
    }
  }
}

TEST(GetStreamExtraDataTest, FiftyBytesBeforeASliceStartCode) {
  const BuiltFile file = Vc1File(188, {kFiftyThenSlice});
  HandBuiltDemuxer hand(file.bytes, 188, file.startOffset, Vc1Streams(FourCc("TVC1")));
  ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(Bytes(extra), Filler(50));
  DescReleaseExtraData(extra);
}

// The last case is 0x10101, which would become 0x101 and match the VC-1 stream if the PID were cut
// to 16 bits.
TEST(GetStreamExtraDataTest, OtherStreamsGetNothingAndTheFileIsNotTouched) {
  const BuiltFile file = Vc1File(188, {kHeadersThenFrame});
  struct Case {
    const char* name;
    uint32_t codec;
    int32_t pid;
  };
  const Case cases[] = {
      {"MP2V", FourCc("MP2V"), kVc1Pid},
      {"T264", FourCc("T264"), kVc1Pid},
      {"PID without a stream", FourCc("TVC1"), 0x1FF},
      {"PID beyond 16 bits", FourCc("TVC1"), 0x10000 + kVc1Pid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandBuiltDemuxer hand(file.bytes, 188, file.startOffset, Vc1Streams(c.codec));
    EXPECT_EQ(GetStreamExtraData(hand.demuxer, c.pid), nullptr);
    // An empty call list shows that the refusal comes before any access to the file, so there is
    // no position to restore.
    EXPECT_TRUE(hand.memory.calls.empty());
  }
}

TEST(GetStreamExtraDataTest, NoHeadersBeforeTheEndGiveNullAndRestoreThePosition) {
  const BuiltFile file = Vc1File(188, {kFrameFirst, Filler(300), kHeadersOnly});
  HandBuiltDemuxer hand(file.bytes, 188, file.startOffset, Vc1Streams(FourCc("TVC1")));
  // These two reads take the leading null packets, leaving the host just ahead of the first VC-1
  // PES.
  ReadAnyPacket(hand.demuxer);
  ReadAnyPacket(hand.demuxer);

  EXPECT_EQ(GetStreamExtraData(hand.demuxer, kVc1Pid), nullptr);
  EXPECT_EQ(hand.demuxer.packetCounter, 2);
  // The file's own position is checked besides the counter: two packets of 188 bytes put it at
  // 376.
  EXPECT_EQ(hand.memory.position, 2 * 188);
  EXPECT_EQ(hand.memory.readMode, 7);
}

// The limit counts packets of the requested PID, so the leading null packet does not use it up.
// Each frame fits one packet and has its start code at offset 0, which yields no headers and keeps
// the scan going. With 9999 of them the headers come in packet 10000 and are found; one more frame
// puts them out of reach.
TEST(GetStreamExtraDataTest, ScanEndsAfter10000PacketsOfThePid) {
  struct Case {
    const char* name;
    int framesBefore;
    bool found;
  };
  const Case cases[] = {{"headers in packet 10000 of the PID", 9999, true},
                        {"headers in packet 10001 of the PID", 10000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder builder(188);
    builder.NullPackets(1);
    for (int i = 0; i < c.framesBefore; ++i) builder.Pes(kVc1Pid, PesBuilder().StreamId(0xFD).Payload(kFrameFirst));
    builder.Pes(kVc1Pid, PesBuilder().StreamId(0xFD).Payload(kHeadersThenFrame));
    HandBuiltDemuxer hand(builder.Bytes(), 188, 0, Vc1Streams(FourCc("TVC1")));

    ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
    EXPECT_EQ(extra != nullptr, c.found);
    // This also runs for the null result of the second case, so the release has to accept null.
    DescReleaseExtraData(extra);
    EXPECT_EQ(hand.demuxer.packetCounter, 0);
  }
}

TEST(GetStreamExtraDataTest, PesContinuedFromBeforeTheFirstPacketIsPassedOver) {
  // The first packet of the PID continues a PES that began before the file:
  // the parser has no header for it, so its bytes (which hold the 50-byte
  // case) are no payload, in every framing.
  for (int32_t packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    TsBuilder builder(packetSize);
    PacketFields continuation;
    continuation.pid = kVc1Pid;
    // 50 + 4 + 130 gives 184 bytes, exactly what a 188-byte packet holds after its 4-byte header.
    continuation.payload = Join({Filler(50), StartCode(0x0B), Filler(130)});
    builder.Packet(continuation);
    builder.Pes(kVc1Pid, PesBuilder().StreamId(0xFD).Payload(kHeadersThenFrame));
    builder.NullPackets(2);
    HandBuiltDemuxer hand(builder.Bytes(), packetSize, static_cast<int32_t>(builder.SyncOffset(0)),
                          Vc1Streams(FourCc("TVC1")));

    ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
    ASSERT_NE(extra, nullptr);
    // A size of 50 here would mean that the continued PES had been taken as a payload.
    EXPECT_EQ(extra->size, 34);
    DescReleaseExtraData(extra);
  }
}

TEST(GetStreamExtraDataTest, HostLibraryFailuresGiveNullWithThePositionRestored) {
  const BuiltFile file = Vc1File(188, {kHeadersThenFrame});
  for (int32_t failing : {kFailDescNewExtraData, kFailDescAlloc}) {
    SCOPED_TRACE(failing);
    HandBuiltDemuxer hand(file.bytes, 188, file.startOffset, Vc1Streams(FourCc("TVC1")));
    ReadAnyPacket(hand.demuxer);

    // A count of 0 makes the very next call of the chosen function fail, and -1 switches the
    // failure off. The setting lives outside the demuxer, so it is reset before the second
    // attempt; the check in between is an EXPECT, which cannot leave the test early and skip that
    // reset.
    HostFailAfter(failing, 0);
    EXPECT_EQ(GetStreamExtraData(hand.demuxer, kVc1Pid), nullptr);
    HostFailAfter(failing, -1);
    EXPECT_EQ(hand.demuxer.packetCounter, 1);
    EXPECT_EQ(hand.memory.readMode, 7);

    // Nothing was left half done: the next call succeeds.
    ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->size, 34);
    DescReleaseExtraData(extra);
  }
}

TEST(GetStreamExtraDataTest, WithoutSeekingTheScanStartsWhereTheHostIsAndStaysThere) {
  const BuiltFile file = Vc1File(188, {kFiftyThenSlice, kHeadersThenFrame});
  HandBuiltDemuxer hand(file.bytes, 188, file.startOffset, Vc1Streams(FourCc("TVC1")));
  // With seeking off, the scan can neither go back to the start nor return afterwards. Three reads
  // pass the two null packets and the 50-byte payload, so only the 34 header bytes still lie
  // ahead.
  hand.demuxer.seekAllowed = 0;
  for (int i = 0; i < 3; ++i) ReadAnyPacket(hand.demuxer);  // past the first VC-1 PES

  ExtraData* extra = GetStreamExtraData(hand.demuxer, kVc1Pid);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->size, 34);
  DescReleaseExtraData(extra);
  // The packets consumed by the scan stay consumed, so the counter has moved on from 3.
  EXPECT_GT(hand.demuxer.packetCounter, 3);
  EXPECT_EQ(hand.memory.readMode, 7);
}

TEST(GetExtraDataTest, OnAnOpenedVc1FileThroughTheHostsOperations) {
  for (int packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    ProgramShape shape;
    shape.packetSize = packetSize;
    shape.videoType = 0xEA;
    const ByteVector bytes = ProgramStream(shape);
    MemoryIo memory(bytes);
    // Each demuxer gets its own MemoryIo, because a shared one would let the reads of one move the
    // position of the other.
    MemoryIo referenceMemory(bytes);
    DemuxHandle handle = OpenDemux(memory.Callbacks(), 0, 0, 0);
    DemuxHandle reference = OpenDemux(referenceMemory.Callbacks(), 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(reference, nullptr);
    for (int i = 0; i < 10; ++i) {
      ReadAnyPacket(*static_cast<TsDemuxer*>(handle));
      ReadAnyPacket(*static_cast<TsDemuxer*>(reference));
    }

    ExtraData* extra = GetExtraData(handle, shape.videoPid);
    ASSERT_NE(extra, nullptr);
    const ByteVector headers = VideoHeaderBytes(0xEA);
    EXPECT_EQ(Bytes(extra), ByteVector(headers.begin(), headers.begin() + 22));  // sequence header and entry point
    DescReleaseExtraData(extra);
    // The audio PID of the same open file gives null, so the codec check also holds for streams
    // found by the demuxer itself.
    EXPECT_EQ(GetExtraData(handle, shape.audioPid), nullptr);
    EXPECT_EQ(memory.readMode, 1);

    // Comparing several packets shows that reading stays in step after both calls, not just for
    // the first packet.
    for (int i = 0; i < 3; ++i) {
      const HostRead next = ReadAnyPacket(*static_cast<TsDemuxer*>(handle));
      const HostRead expected = ReadAnyPacket(*static_cast<TsDemuxer*>(reference));
      EXPECT_EQ(next.pid, expected.pid);
      EXPECT_EQ(next.bytes, expected.bytes);
    }
    CloseDemux(handle);
    CloseDemux(reference);
  }
}

}  // namespace
