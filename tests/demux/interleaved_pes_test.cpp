// PES packets of several PIDs interleaved packet by packet, as broadcast
// multiplexers write them: every PID follows its own PES, so mode 0 delivers
// for each PID exactly what mode 1 delivers, and the payload is the bytes the
// PES packets carry, also where a PES_packet_length wrapped.
#include "demux/read_path.h"
#include "demux/seek.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int kFramings[] = {188, 192, 204};
constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;
const std::vector<ProgramLayout> kProgram = {{1, kPmtPid, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};

struct Delivered {
  int64_t index;  // of the packet in the file
  int64_t pts;
  int64_t dts;
  int32_t payloadStart;
  int32_t payloadEnd;
};

bool operator==(const Delivered& a, const Delivered& b) {
  return a.index == b.index && a.pts == b.pts && a.dts == b.dts && a.payloadStart == b.payloadStart &&
         a.payloadEnd == b.payloadEnd;
}

std::ostream& operator<<(std::ostream& out, const Delivered& d) {
  return out << "{packet " << d.index << " pts " << d.pts << " dts " << d.dts << " payload " << d.payloadStart << ".."
             << d.payloadEnd << "}";
}

// What a host gets of each PID: the packets and the payload bytes, in order.
struct PidOutput {
  std::vector<Delivered> packets;
  ByteVector payload;
};
using Output = std::map<int32_t, PidOutput>;

ByteVector PayloadOf(const PesBuilder& pes) {
  const ByteVector bytes = pes.Build();
  return ByteVector(bytes.begin() + 9 + bytes[8], bytes.end());
}

// Reads to the end in `mode` (for mode 1, of `pid`).
Output ReadToEnd(TsDemuxer& demuxer, int32_t mode, int32_t pid = 0) {
  std::vector<uint8_t> buffer(static_cast<size_t>(demuxer.packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  Output out;
  for (int guard = 0; guard < 10000; ++guard) {
    packet.pid = pid;
    if (!ReadNextPacket(demuxer, &packet, mode)) break;
    if (packet.mediaKind != kMediaVideo && packet.mediaKind != kMediaAudio) continue;
    PidOutput& o = out[packet.pid];
    o.packets.push_back({demuxer.packetCounter - 1, packet.pts, packet.dts, packet.payloadStart, packet.payloadEnd});
    o.payload.insert(o.payload.end(), buffer.begin() + packet.payloadStart, buffer.begin() + packet.payloadEnd);
  }
  return out;
}

// A multiplex of one video and one short-PES audio PID, interleaved packet
// by packet. Each PID opens with packets that continue a PES begun before
// the file (a capture starts anywhere); the audio's second one comes after
// the first video PES has begun.
struct Multiplex {
  std::vector<PesBuilder> video;
  std::vector<PesBuilder> audio;
  int videoHeaderSplit = 0;  // > 0: the last video PES has only that many bytes in its first packet

  ByteVector Bytes(int packetSize) const {
    std::vector<PacketFields> videoRun = {{kVideoPid, false, ByteVector(184, 0x31)}};
    std::vector<PacketFields> audioRun = {{kAudioPid, false, ByteVector(184, 0x32)},
                                          {kAudioPid, false, ByteVector(184, 0x33)}};
    for (size_t i = 0; i < video.size(); ++i) {
      const int split = i + 1 == video.size() ? videoHeaderSplit : 0;
      for (const PacketFields& p : TsBuilder::PesPackets(kVideoPid, video[i], split)) videoRun.push_back(p);
    }
    for (const PesBuilder& pes : audio)
      for (const PacketFields& p : TsBuilder::PesPackets(kAudioPid, pes)) audioRun.push_back(p);
    TsBuilder ts(packetSize);
    ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}, {0x03, kAudioPid}});
    ts.Interleave({videoRun, audioRun});
    return ts.Bytes();
  }

  ByteVector Payload(const std::vector<PesBuilder>& run) const {
    ByteVector bytes;
    for (const PesBuilder& pes : run) {
      const ByteVector p = PayloadOf(pes);
      bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
  }
};

// Audio PES of one 96-byte frame each (MPEG audio at 32 kbit/s mono): their
// PES_packet_length is far below a packet's payload.
std::vector<PesBuilder> ShortAudio(int count) {
  std::vector<PesBuilder> audio;
  for (int i = 0; i < count; ++i)
    audio.push_back(PesBuilder().StreamId(0xC0).Pts(900000 + 2160 * static_cast<uint64_t>(i)).PayloadBytes(96));
  return audio;
}

// Mode 0, and mode 1 for each PID, give every PID the builder's payload.
void ExpectEveryPayload(const Multiplex& multiplex, int packetSize) {
  const ByteVector bytes = multiplex.Bytes(packetSize);
  MemoryIo anyIo(bytes);
  DemuxerSetup any(anyIo, packetSize, packetSize == 192 ? 4 : 0, kProgram);
  const Output mode0 = ReadToEnd(any.demuxer, kReadAnyPid);

  const std::map<int32_t, ByteVector> expected = {{kVideoPid, multiplex.Payload(multiplex.video)},
                                                  {kAudioPid, multiplex.Payload(multiplex.audio)}};
  for (const auto& [pid, payload] : expected) {
    SCOPED_TRACE(testing::Message() << "PID " << pid);
    MemoryIo oneIo(bytes);
    DemuxerSetup one(oneIo, packetSize, packetSize == 192 ? 4 : 0, kProgram);
    const Output mode1 = ReadToEnd(one.demuxer, kReadOnePid, pid);
    ASSERT_EQ(mode0.count(pid), 1u);
    ASSERT_EQ(mode1.count(pid), 1u);
    EXPECT_EQ(mode1.at(pid).payload.size(), payload.size());
    EXPECT_TRUE(mode1.at(pid).payload == payload) << "mode 1";
    EXPECT_EQ(mode0.at(pid).payload.size(), payload.size());
    EXPECT_TRUE(mode0.at(pid).payload == payload) << "mode 0";
    EXPECT_EQ(mode0.at(pid).packets, mode1.at(pid).packets);
  }
}

TEST(InterleavedPesTest, ShortAudioPesDoNotCutTheVideo) {
  Multiplex multiplex;
  multiplex.video = {
      PesBuilder().Pts(903600).Dts(900000).PayloadBytes(3000), PesBuilder().Unbounded().Pts(907200).PayloadBytes(2500),
      PesBuilder().Pts(910800).Dts(907200).PayloadBytes(170), PesBuilder().Pts(914400).Dts(910800).PayloadBytes(600)};
  multiplex.videoHeaderSplit = 7;  // an audio PES begins while the video header is still being collected
  multiplex.audio = ShortAudio(40);
  for (int packetSize : kFramings) {
    SCOPED_TRACE(packetSize);
    ExpectEveryPayload(multiplex, packetSize);
  }
}

// A 70 000-byte video PES: its PES_packet_length (70 013 with a 19-byte
// header) does not fit 16 bits, and muxers write it modulo 65536.
TEST(InterleavedPesTest, WrappedVideoPesLengthLosesNoByte) {
  struct WrapCase {
    const char* name;
    uint16_t packetLength;
  };
  constexpr WrapCase kCases[] = {
      {"below the header size", 2},
      {"above the header size, inside the second packet", 183},  // 170 payload bytes declared
      {"70013 modulo 65536", 70013 % 65536},
  };
  for (const WrapCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Multiplex multiplex;
    multiplex.video = {PesBuilder().Pts(903600).Dts(900000).PacketLength(c.packetLength).PayloadBytes(70000),
                       PesBuilder().Pts(907200).Dts(903600).PayloadBytes(1000)};
    multiplex.audio = ShortAudio(20);
    for (int packetSize : kFramings) {
      SCOPED_TRACE(packetSize);
      ExpectEveryPayload(multiplex, packetSize);
    }
  }
}

// A seek leaves every PID without a PES: packets that continue one before
// the first start of their PID carry no payload, in mode 0 as in mode 1.
TEST(InterleavedPesTest, SeekResetsEveryPidsPes) {
  Multiplex multiplex;
  multiplex.video = {PesBuilder().Pts(903600).Dts(900000).PayloadBytes(3000),
                     PesBuilder().Pts(907200).Dts(903600).PayloadBytes(1000)};
  multiplex.audio = ShortAudio(6);
  for (PesBuilder& pes : multiplex.audio) pes.PayloadBytes(400);  // audio PES over three packets
  for (int packetSize : kFramings) {
    SCOPED_TRACE(packetSize);
    const ByteVector bytes = multiplex.Bytes(packetSize);
    const int32_t start = packetSize == 192 ? 4 : 0;
    MemoryIo anyIo(bytes);
    DemuxerSetup any(anyIo, packetSize, start, kProgram);
    // Packet 9 continues the first audio PES, packet 10 the first video PES:
    // both PIDs stand inside a PES where the seek lands.
    ASSERT_EQ(TsBuilder::PesPackets(kAudioPid, multiplex.audio[0]).size(), 3u);
    ReadToEnd(any.demuxer, kReadAnyPid);
    ASSERT_EQ(SeekStream(any.demuxer, 9, kSeekByPacketIndex, kVideoPid), 9);
    const Output mode0 = ReadToEnd(any.demuxer, kReadAnyPid);

    for (int32_t pid : {kVideoPid, kAudioPid}) {
      SCOPED_TRACE(testing::Message() << "PID " << pid);
      MemoryIo oneIo(bytes);
      DemuxerSetup one(oneIo, packetSize, start, kProgram);
      ReadToEnd(one.demuxer, kReadOnePid, pid);
      ASSERT_EQ(SeekStream(one.demuxer, 9, kSeekByPacketIndex, pid), 9);
      const Output mode1 = ReadToEnd(one.demuxer, kReadOnePid, pid);
      ASSERT_FALSE(mode0.at(pid).packets.empty());
      const Delivered& first = mode0.at(pid).packets.front();
      EXPECT_EQ(first.index, pid == kAudioPid ? 9 : 10);
      EXPECT_EQ(first.payloadStart, first.payloadEnd) << first;
      EXPECT_EQ(mode0.at(pid).packets, mode1.at(pid).packets);
    }
  }
}

}  // namespace
