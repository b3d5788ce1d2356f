// A recording read while it is written: the host reads until ReadPacket gives
// 0, the file grows by a chunk, the host reads on. Whatever offset inside a
// packet a chunk ends at, the packets delivered are those of the whole file
// read at once, with the same payload bounds and timestamps.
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
  int64_t counter;  // packetCounter after the read
  int64_t pts;
  int64_t dts;
  int32_t payloadStart;
  int32_t payloadEnd;
  ByteVector payload;
};

bool operator==(const Delivered& a, const Delivered& b) {
  return a.pid == b.pid && a.counter == b.counter && a.pts == b.pts && a.dts == b.dts &&
         a.payloadStart == b.payloadStart && a.payloadEnd == b.payloadEnd && a.payload == b.payload;
}

std::ostream& operator<<(std::ostream& out, const Delivered& d) {
  return out << "{pid " << d.pid << " counter " << d.counter << " pts " << d.pts << " dts " << d.dts << " payload "
             << d.payloadStart << ".." << d.payloadEnd << "}";
}

// Interleaved video and audio with steady clocks, video headers with PTS and
// DTS, a header split over two packets, and an adaptation field now and then.
ByteVector Recording(int packetSize) {
  std::vector<PacketFields> video;
  std::vector<PacketFields> audio;
  for (int i = 0; i < 12; ++i) {
    const uint64_t t = 900000 + 3600 * static_cast<uint64_t>(i);
    const PesBuilder v = PesBuilder().Pts(t + 3600).Dts(t).PayloadBytes(700 + 90 * static_cast<size_t>(i));
    for (const PacketFields& p : TsBuilder::PesPackets(kVideoPid, v, i == 5 ? 7 : 0, i % 4 == 1 ? 20 : -1))
      video.push_back(p);
    const PesBuilder a = PesBuilder().StreamId(0xC0).Pts(t + 500).PayloadBytes(i % 3 == 0 ? 300 : 96);
    for (const PacketFields& p : TsBuilder::PesPackets(kAudioPid, a)) audio.push_back(p);
  }
  TsBuilder ts(packetSize);
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}, {0x03, kAudioPid}});
  ts.Interleave({video, audio});
  return ts.Bytes();
}

// Reads until the reader gives 0, appending to `out`.
void ReadUntilNothing(TsDemuxer& demuxer, int32_t mode, int32_t pid, std::vector<Delivered>& out) {
  std::vector<uint8_t> buffer(static_cast<size_t>(demuxer.packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  for (int guard = 0; guard < 10000; ++guard) {
    packet.pid = pid;
    if (!ReadNextPacket(demuxer, &packet, mode)) return;
    out.push_back({packet.pid, demuxer.packetCounter, packet.pts, packet.dts, packet.payloadStart, packet.payloadEnd,
                   ByteVector(buffer.begin() + packet.payloadStart, buffer.begin() + packet.payloadEnd)});
  }
  FAIL() << "no end";
}

// Offsets inside a unit at which a chunk of the recording ends: the unit's
// first byte, inside the transport header, inside the payload, the last byte
// of the transport packet, right behind it, and inside the 192-byte prefix or
// the 204-byte trailer that follows.
constexpr int kCutsInUnit[] = {0, 1, 4, 5, 100, 187, 188, 189, 190, 191, 200, 203};

struct ReadCase {
  const char* name;
  int32_t mode;
  int32_t pid;
};
constexpr ReadCase kReads[] = {
    {"mode 0", kReadAnyPid, 0}, {"mode 1, video", kReadOnePid, kVideoPid}, {"mode 1, audio", kReadOnePid, kAudioPid}};

TEST(GrowingFileTest, DeliversWhatTheWholeFileDelivers) {
  for (int packetSize : kFramings) {
    const ByteVector bytes = Recording(packetSize);
    const int32_t start = packetSize == 192 ? 4 : 0;
    for (const ReadCase& read : kReads) {
      SCOPED_TRACE(testing::Message() << packetSize << "-byte packets, " << read.name);
      MemoryIo wholeIo(bytes);
      DemuxerSetup whole(wholeIo, packetSize, start, kProgram);
      std::vector<Delivered> expected;
      ReadUntilNothing(whole.demuxer, read.mode, read.pid, expected);
      ASSERT_GT(expected.size(), 10u);

      MemoryIo growingIo(bytes);
      DemuxerSetup growing(growingIo, packetSize, start, kProgram);
      // Chunks of 3 to 5 units, each ending at the next offset class.
      std::vector<Delivered> delivered;
      growingIo.HoldBack(start);
      int64_t unit = 0;
      int steps = 0;
      for (size_t i = 0; !growingIo.Grown(); ++i) {
        const int cut = kCutsInUnit[i % (sizeof kCutsInUnit / sizeof kCutsInUnit[0])];
        if (cut >= packetSize) continue;
        unit += 3 + static_cast<int64_t>(i % 3);
        growingIo.Grow(start + unit * packetSize + cut - growingIo.Size());
        ReadUntilNothing(growing.demuxer, read.mode, read.pid, delivered);
        ++steps;
      }
      ReadUntilNothing(growing.demuxer, read.mode, read.pid, delivered);
      EXPECT_GT(steps, 20);
      EXPECT_EQ(delivered, expected);
      EXPECT_EQ(growing.demuxer.packetCounter, whole.demuxer.packetCounter);
    }
  }
}

// A file that does not grow: after the last packet every call gives 0, and
// the file stays where the cut packet begins.
TEST(GrowingFileTest, FileCutInsideAPacketEndsThere) {
  for (int packetSize : kFramings) {
    for (int cut : {1, 100, 187, 188, packetSize - 1}) {
      if (cut >= packetSize) continue;
      SCOPED_TRACE(testing::Message() << packetSize << "-byte packets, cut after " << cut);
      const ByteVector full = Recording(packetSize);
      const int32_t start = packetSize == 192 ? 4 : 0;
      const size_t cutUnit = start + 30 * static_cast<size_t>(packetSize);
      const ByteVector bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cutUnit + cut));
      MemoryIo io(bytes);
      DemuxerSetup setup(io, packetSize, start, kProgram);
      std::vector<Delivered> delivered;
      ReadUntilNothing(setup.demuxer, kReadAnyPid, 0, delivered);
      const bool lastIsWhole = cut >= 188;  // its transport packet is all there
      ASSERT_FALSE(delivered.empty());
      EXPECT_EQ(delivered.back().counter, lastIsWhole ? 31 : 30);
      EXPECT_EQ(io.position, static_cast<int64_t>(lastIsWhole ? bytes.size() : cutUnit));
      for (int again = 0; again < 3; ++again) ReadUntilNothing(setup.demuxer, kReadAnyPid, 0, delivered);
      EXPECT_EQ(delivered.back().counter, lastIsWhole ? 31 : 30);
    }
  }
}

}  // namespace
