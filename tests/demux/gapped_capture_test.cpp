// Captures with bytes between packets: a raw RTP dump (a 12-byte RTP header
// before every 7 packets) and garbage after every few packets. The reader
// resynchronises across every gap and delivers every whole packet, in every
// framing: what each PID delivers equals what the same packets give without
// the gaps, in mode 0 and in mode 1.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "demux/read_path.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int kFramings[] = {188, 192, 204};
constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;
const std::vector<ProgramLayout> kProgram = {{1, kPmtPid, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};

// Video and audio PES packets interleaved packet by packet, with payloads that
// hold no 0x47, and a few null packets between frames.
std::vector<PacketFields> ProgramPackets() {
  std::vector<PacketFields> packets;
  for (int frame = 0; frame < 12; ++frame) {
    const uint64_t pts = 900000 + static_cast<uint64_t>(frame) * 3600;
    const auto video = TsBuilder::PesPackets(
        kVideoPid, PesBuilder().Pts(pts + 3600).Dts(pts).Payload(ByteVector(500 + 37 * frame, 0x33)));
    const auto audio = TsBuilder::PesPackets(
        kAudioPid, PesBuilder().StreamId(0xC0).Pts(pts).Payload(ByteVector(300, static_cast<uint8_t>(frame))));
    for (size_t i = 0; i < video.size() || i < audio.size(); ++i) {
      if (i < video.size()) packets.push_back(video[i]);
      if (i < audio.size()) packets.push_back(audio[i]);
    }
    if (frame % 3 == 0) packets.push_back(PacketFields{});
  }
  return packets;
}

// The bytes of one gap: the RTP header of datagram `n` (version 2, payload
// type 33, MPEG-2 TS) or `length` bytes of garbage.
ByteVector RtpHeader(uint32_t n) {
  const uint32_t timestamp = n * 3003;
  return {0x80, 0x21, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), static_cast<uint8_t>(timestamp >> 24),
          static_cast<uint8_t>(timestamp >> 16), static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp),
          0x12, 0x34, 0x56, 0x78};
}

struct GapCase {
  const char* name;
  int runLength;             // packets between gaps
  std::vector<int> lengths;  // garbage lengths, in turn; empty: RTP headers
};

ByteVector Capture(int packetSize, const GapCase& c, const std::vector<PacketFields>& packets) {
  TsBuilder ts(packetSize);
  uint32_t gaps = 0;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (i % static_cast<size_t>(c.runLength) == 0) {
      if (c.lengths.empty()) {
        ts.Raw(RtpHeader(gaps));
      } else if (i > 0) {
        ts.Junk(c.lengths[gaps % c.lengths.size()]);
      }
      ++gaps;
    }
    ts.Packet(packets[i]);
  }
  return ts.Bytes();
}

int32_t FirstSync(const ByteVector& bytes) {
  int32_t at = 0;
  while (bytes[static_cast<size_t>(at)] != 0x47) ++at;
  return at;
}

struct Delivery {
  std::vector<int32_t> pids;                     // mode 0, in order
  std::map<int32_t, ByteVector> payloads;        // mode 0, per PID
  std::map<int32_t, std::vector<int64_t>> times;  // mode 0, PTS and DTS per PID
};

Delivery ReadAll(const ByteVector& bytes, int packetSize, int32_t mode, int32_t pid) {
  MemoryIo io(bytes);
  DemuxerSetup setup(io, packetSize, FirstSync(bytes), kProgram);
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  Delivery out;
  for (int guard = 0; guard < 10000; ++guard) {
    packet.pid = pid;
    if (!ReadRawPacket(setup.demuxer, &packet, mode)) break;
    out.pids.push_back(packet.pid);
    ByteVector& payload = out.payloads[packet.pid];
    payload.insert(payload.end(), buffer.begin() + packet.payloadStart, buffer.begin() + packet.payloadEnd);
    out.times[packet.pid].push_back(packet.pts);
    out.times[packet.pid].push_back(packet.dts);
  }
  return out;
}

TEST(GappedCaptureTest, EveryWholePacketIsDeliveredInBothModes) {
  const GapCase cases[] = {
      {"RTP header before every 7 packets", 7, {}},
      // The longest gap that a resynchronisation bridges in every framing.
      {"garbage after every 5 packets", 5, {1, 7, 12, 50, 83, 84, 100, 187, 250, 411}},
      {"garbage after every 3 packets", 3, {1, 20, 40, 187}},
  };
  const std::vector<PacketFields> packets = ProgramPackets();
  for (int packetSize : kFramings) {
    TsBuilder clean(packetSize);
    for (const PacketFields& p : packets) clean.Packet(p);
    const Delivery expected = ReadAll(clean.Bytes(), packetSize, kReadAnyPid, 0);
    // 82 packets: with 3 in a run the last run is a lone packet that ends the file.
    ASSERT_EQ(expected.pids.size(), 82u);
    for (const GapCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << packetSize);
      const ByteVector capture = Capture(packetSize, c, packets);
      const Delivery any = ReadAll(capture, packetSize, kReadAnyPid, 0);
      EXPECT_EQ(any.pids, expected.pids);
      EXPECT_EQ(any.payloads, expected.payloads);
      EXPECT_EQ(any.times, expected.times);
      for (int32_t pid : {kVideoPid, kAudioPid}) {
        Delivery one = ReadAll(capture, packetSize, kReadOnePid, pid);
        EXPECT_EQ(one.payloads[pid], expected.payloads.at(pid)) << "pid " << pid;
        EXPECT_EQ(one.times[pid], expected.times.at(pid)) << "pid " << pid;
      }
    }
  }
}

}  // namespace

