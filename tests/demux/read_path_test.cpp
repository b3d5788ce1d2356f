// The raw packet reader over a hand-set demuxer: delivery and filtering in
// every framing, the adaptation-field and payload tests, the short last
// block and the resynchronisation window.
#include "demux/read_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int kFramings[] = {188, 192, 204};
constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;

const std::vector<ProgramLayout> kProgram = {{1, kPmtPid, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};

struct Delivered {
  int32_t pid;
  int32_t mediaKind;
  int64_t pts;
  int64_t dts;
  int32_t payloadStart;
  int32_t payloadEnd;
  int64_t counter;  // packetCounter after the read
};

bool operator==(const Delivered& a, const Delivered& b) {
  return a.pid == b.pid && a.mediaKind == b.mediaKind && a.pts == b.pts && a.dts == b.dts &&
         a.payloadStart == b.payloadStart && a.payloadEnd == b.payloadEnd && a.counter == b.counter;
}

std::ostream& operator<<(std::ostream& out, const Delivered& d) {
  return out << "{pid " << d.pid << " kind " << d.mediaKind << " pts " << d.pts << " dts " << d.dts << " payload "
             << d.payloadStart << ".." << d.payloadEnd << " counter " << d.counter << "}";
}

// Reads until the reader gives 0; `packet` keeps what the last call left.
std::vector<Delivered> ReadAll(TsDemuxer& demuxer, TsPacket& packet, int32_t mode) {
  std::vector<Delivered> out;
  for (int guard = 0; guard < 1000; ++guard) {
    packet.payloadStart = -1;
    if (!ReadRawPacket(demuxer, &packet, mode)) break;
    out.push_back({packet.pid, packet.mediaKind, packet.pts, packet.dts, packet.payloadStart, packet.payloadEnd,
                   demuxer.packetCounter});
  }
  return out;
}

// Every kind of packet the reader meets, then a block cut short by the end of
// the file (100 bytes of the next block).
TsBuilder MixedStream(int packetSize) {
  TsBuilder ts(packetSize);
  PacketFields adaptationOnly{kAudioPid, false, {}, 183, false};
  PacketFields adaptation182{kAudioPid, false, {0x11}, 182};
  PacketFields adaptation183{kAudioPid, false, {}, 183};
  ts.Pat({{1, kPmtPid}})                                                                      // 0
      .Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}, {0x0F, kAudioPid}})                     // 1
      .Pes(kVideoPid, PesBuilder().Pts(900000).Dts(896400).PayloadBytes(300))                 // 2, 3
      .Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).PayloadBytes(100))  // 4
      .NullPackets(1)                                                                         // 5
      .Packet({0xBF, true, PesBuilder().StreamId(0xBF).PayloadBytes(20).Build()})             // 6
      .Packet(adaptationOnly)                                                                 // 7
      .Packet(adaptation182)                                                                  // 8
      .Packet(adaptation183)                                                                  // 9
      .Pes(kVideoPid, PesBuilder().Unbounded().Pts(990000).PayloadBytes(170));                // 10
  // The bytes that complete the last block (a 192-byte unit's next prefix),
  // then 100 bytes of a block that the file cuts short.
  ts.Junk((packetSize == 192 ? 4 : 0) + 100);
  return ts;
}

TEST(PacketReaderTest, ModeZeroDeliversEveryPacketWithPayload) {
  for (int packetSize : kFramings) {
    SCOPED_TRACE(packetSize);
    TsBuilder ts = MixedStream(packetSize);
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, packetSize, static_cast<int32_t>(ts.SyncOffset(0)), kProgram);
    std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
    TsPacket packet{};
    packet.data = buffer.data();

    const std::vector<Delivered> expected = {
        {0x000, kMediaOther, -1, -1, -1, 188, 1},
        {kPmtPid, kMediaOther, -1, -1, -1, 188, 2},
        {kVideoPid, kMediaVideo, 100000000, 99600000, 23, 188, 3},
        {kVideoPid, kMediaVideo, -1, -1, 53, 188, 4},
        {kAudioPid, kMediaAudio, 100000000, 100000000, 88, 188, 5},
        {0x1FFF, kMediaOther, -1, -1, -1, 188, 6},
        {0xBF, kMediaPrivateStream2, -1, -1, -1, 188, 7},
        // 7: adaptation field only; 9: adaptation field up to byte 188.
        {kAudioPid, kMediaAudio, -1, -1, 187, 188, 9},
        {kVideoPid, kMediaVideo, 110000000, -1, 18, 188, 11},
    };
    EXPECT_EQ(ReadAll(setup.demuxer, packet, kReadAnyPid), expected);
    EXPECT_EQ(packet.payloadEnd, 100);  // the count of the short read
    EXPECT_EQ(setup.demuxer.packetCounter, 11);
  }
}

TEST(PacketReaderTest, ModeOneDeliversOnlyThePidAndCountsEveryPacket) {
  for (int packetSize : kFramings) {
    SCOPED_TRACE(packetSize);
    TsBuilder ts = MixedStream(packetSize);
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, packetSize, static_cast<int32_t>(ts.SyncOffset(0)), kProgram);
    std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
    TsPacket packet{};
    packet.data = buffer.data();
    packet.pid = kAudioPid;

    const std::vector<Delivered> expected = {
        {kAudioPid, kMediaAudio, 100000000, 100000000, 88, 188, 5},
        {kAudioPid, kMediaAudio, -1, -1, 187, 188, 9},
    };
    EXPECT_EQ(ReadAll(setup.demuxer, packet, kReadOnePid), expected);
    EXPECT_EQ(setup.demuxer.packetCounter, 11);
    EXPECT_EQ(packet.pid, kAudioPid);
  }
}

TEST(PacketReaderTest, RefusesWithoutReading) {
  TsBuilder ts = MixedStream(188);
  MemoryIo io(ts.Bytes());
  DemuxerSetup setup(io, 188, 0, kProgram);
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();

  struct RefusalCase {
    const char* name;
    int32_t pid;
  };
  constexpr RefusalCase kCases[] = {{"PMT PID", kPmtPid}, {"null PID", 0x1FFF}, {"beyond 13 bits", 0x10102}};
  for (const RefusalCase& c : kCases) {
    SCOPED_TRACE(c.name);
    packet.pid = c.pid;
    EXPECT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadOnePid), 0);
  }
  EXPECT_EQ(ReadRawPacket(setup.demuxer, nullptr, kReadAnyPid), 0);
  TsDemuxer closed;
  EXPECT_EQ(ReadRawPacket(closed, &packet, kReadAnyPid), 0);
  EXPECT_EQ(io.CountOf(IoCall::kRead), 0);
  EXPECT_EQ(setup.demuxer.packetCounter, 0);
}

// The PID and kind are written for a packet that passes the filter even when
// it is then passed over.
TEST(PacketReaderTest, SkippedPacketStillNamesItsPid) {
  TsBuilder ts(188);
  ts.Packet({kAudioPid, false, {}, 183, false});
  MemoryIo io(ts.Bytes());
  DemuxerSetup setup(io, 188, 0, kProgram);
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  EXPECT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadAnyPid), 0);
  EXPECT_EQ(packet.pid, kAudioPid);
  EXPECT_EQ(packet.mediaKind, kMediaAudio);
  EXPECT_EQ(packet.payloadEnd, 0);
  EXPECT_EQ(setup.demuxer.packetCounter, 1);
}

// A recovery succeeds when the next packet start lies at most
// 1023 - 3 x packet size bytes after the bad block's first byte.
TEST(PacketReaderTest, ResynchronisesWithinTheWindow) {
  struct ResyncCase {
    const char* name;
    int packetSize;
    int distance;
    bool recovers;
  };
  constexpr ResyncCase kCases[] = {
      {"188 at 100", 188, 100, true},  {"188 at 459", 188, 459, true}, {"188 at 460", 188, 460, false},
      {"188 at 500", 188, 500, false}, {"192 at 100", 192, 100, true}, {"192 at 447", 192, 447, true},
      {"192 at 448", 192, 448, false}, {"204 at 100", 204, 100, true}, {"204 at 411", 204, 411, true},
      {"204 at 412", 204, 412, false},
  };
  for (const ResyncCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(c.packetSize);
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).PayloadBytes(170));
    // The bad block begins where the first packet's unit ends.
    const size_t badBlock = ts.SyncOffset(0) + static_cast<size_t>(c.packetSize);
    ts.Junk(c.distance - (c.packetSize == 192 ? 4 : 0) - static_cast<int>(ts.Bytes().size() - badBlock));
    ts.Pes(kVideoPid, PesBuilder().Unbounded().Pts(990000).PayloadBytes(170));
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(990000).PayloadBytes(170));
    ts.NullPackets(4);
    ASSERT_EQ(ts.SyncOffset(1) - badBlock, static_cast<size_t>(c.distance));

    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, c.packetSize, static_cast<int32_t>(ts.SyncOffset(0)), kProgram);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.packetSize));
    TsPacket packet{};
    packet.data = buffer.data();
    ASSERT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadAnyPid), 1);

    const int32_t result = ReadRawPacket(setup.demuxer, &packet, kReadAnyPid);
    EXPECT_EQ(setup.demuxer.packetCounter, 2);  // the bad block counts as one packet
    if (!c.recovers) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(io.position, static_cast<int64_t>(badBlock) + 1024);
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(packet.pid, kVideoPid);
    EXPECT_EQ(packet.pts, 110000000);
    EXPECT_EQ(buffer[0], 0x47);
    // The next read goes on right after the packet found.
    ASSERT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadAnyPid), 1);
    EXPECT_EQ(packet.pid, kAudioPid);
    EXPECT_EQ(packet.pts, 110000000);
    EXPECT_EQ(setup.demuxer.packetCounter, 3);
  }
}

// A damaged sync byte in a clean stream costs that one packet.
TEST(PacketReaderTest, DamagedSyncByteLosesOnePacket) {
  for (int packetSize : kFramings) {
    SCOPED_TRACE(packetSize);
    TsBuilder ts(packetSize);
    // Payloads free of 0x47, so that only sync bytes can form a run.
    for (int i = 0; i < 8; ++i)
      ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000 * (i + 1)).Payload(ByteVector(170, 0x33)));
    ts.DamageSync(2);
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, packetSize, static_cast<int32_t>(ts.SyncOffset(0)), kProgram);
    std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
    TsPacket packet{};
    packet.data = buffer.data();
    std::vector<int64_t> times;
    while (ReadRawPacket(setup.demuxer, &packet, kReadAnyPid)) times.push_back(packet.pts);
    EXPECT_EQ(times, (std::vector<int64_t>{10000000, 20000000, 40000000, 50000000, 60000000, 70000000, 80000000}));
  }
}

// The last unit of a 192-byte file has no following prefix to complete its
// block; its 188 bytes still make a whole transport packet.
TEST(PacketReaderTest, LastPacketOfA192ByteFileIsDelivered) {
  TsBuilder ts(192);
  ts.NullPackets(2).Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).PayloadBytes(170));
  MemoryIo io(ts.Bytes());
  DemuxerSetup setup(io, 192, 4, kProgram);
  std::vector<uint8_t> buffer(192);
  TsPacket packet{};
  packet.data = buffer.data();
  packet.pid = kAudioPid;
  ASSERT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadOnePid), 1);
  EXPECT_EQ(packet.pts, 10000000);
  EXPECT_EQ(packet.payloadEnd, 188);
  EXPECT_EQ(setup.demuxer.packetCounter, 3);
  EXPECT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadOnePid), 0);
  EXPECT_EQ(packet.payloadEnd, 0);
}

// Where the file ends inside the window, packets that reach its end confirm
// one another: two whole ones are taken. A lone one is taken only behind a
// gap shorter than a packet and when it ends the file exactly, as the last
// datagram of an RTP dump may hold one packet.
TEST(PacketReaderTest, ResyncAtTheEndOfTheFile) {
  struct Case {
    const char* name;
    int junk, behind, trailing, delivered;
  };
  constexpr Case kCases[] = {
      {"three packets", 50, 3, 0, 3},          {"two packets", 50, 2, 0, 2},
      {"two packets, then bytes: a gap ends them", 50, 2, 20, 0}, {"a lone packet", 50, 1, 0, 1},
      {"a lone packet, then bytes", 50, 1, 20, 0}, {"a lone packet behind a long gap", 300, 1, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TsBuilder ts(188);
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).PayloadBytes(170)).Junk(c.junk);
    ts.NullPackets(c.behind).Junk(c.trailing);
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, 188, 0, kProgram);
    std::vector<uint8_t> buffer(188);
    TsPacket packet{};
    packet.data = buffer.data();
    ASSERT_EQ(ReadRawPacket(setup.demuxer, &packet, kReadAnyPid), 1);
    int delivered = 0;
    while (ReadRawPacket(setup.demuxer, &packet, kReadAnyPid)) {
      EXPECT_EQ(packet.pid, 0x1FFF);
      ++delivered;
    }
    EXPECT_EQ(delivered, c.delivered);
  }
}

}  // namespace
