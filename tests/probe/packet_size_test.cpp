// Sync-byte runs and packet-size detection over the first 4096 bytes.
#include "probe/packet_size.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "abi/host_libraries.h"
#include "packet/sync_run.h"
#include "probe/probe_file.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

// The run counter as the format defines it, one candidate offset after the
// other: the oracle for the faster chain walk.
int32_t PlainSyncRun(const ByteVector& w, int32_t length, int32_t stride, int32_t* first) {
  for (int32_t j = 0; j < length; ++j) {
    if (w[j] != 0x47) continue;
    int32_t followers = 0;
    bool broken = false;
    for (int64_t at = int64_t{j} + stride; at < length; at += stride, ++followers)
      if (w[static_cast<size_t>(at)] != 0x47) {
        broken = true;
        break;
      }
    if (broken || followers == 0) continue;
    *first = j;
    return followers;
  }
  return 0;
}

ByteVector Window(ByteVector bytes) {
  bytes.resize(kDetectionWindowSize, 0);  // what the file does not deliver is zero
  return bytes;
}

ByteVector Stream(int packetSize, int junk, int packets) {
  return TsBuilder(packetSize).Junk(junk).NullPackets(packets).Bytes();
}

// Sync bytes on the chain of `stride` that ends in the last byte of the window,
// `followers` steps long.
void PutChain(ByteVector& window, int32_t stride, int32_t followers) {
  for (int32_t k = 0; k <= followers; ++k) window[kDetectionWindowSize - 1 - k * stride] = 0x47;
}

TEST(CountSyncRunTest, AgreesWithThePlainDefinition) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 3000; ++round) {
    const int32_t length = 1 + static_cast<int32_t>(random() % 1200);
    const int32_t stride = 1 + static_cast<int32_t>(random() % 250);
    const unsigned density = random() % 100;  // percent of sync bytes
    ByteVector window(static_cast<size_t>(length));
    for (uint8_t& b : window) b = random() % 100 < density ? 0x47 : static_cast<uint8_t>(random() % 0x47);
    // Mostly clean streams with damage, so long runs are common.
    if (round % 3 == 0) {
      const int32_t start = static_cast<int32_t>(random() % stride);
      for (int32_t at = start; at < length; at += stride) window[static_cast<size_t>(at)] = 0x47;
      window[random() % length] = 0;
    }
    int32_t expectedFirst = -1, first = -1;
    const int32_t expected = PlainSyncRun(window, length, stride, &expectedFirst);
    SCOPED_TRACE(testing::Message() << "round " << round << " length " << length << " stride " << stride);
    ASSERT_EQ(CountSyncRun(window.data(), length, stride, &first), expected);
    if (expected > 0) {
      ASSERT_EQ(first, expectedFirst);
    }
  }
}

TEST(CountSyncRunTest, RunsMustReachTheEndOfTheWindow) {
  ByteVector window(1000, 0xFF);
  for (int at = 10; at < 1000; at += 100) window[at] = 0x47;
  int32_t first = -1;
  EXPECT_EQ(CountSyncRun(window.data(), 1000, 100, &first), 9);
  EXPECT_EQ(first, 10);
  window[410] = 0xFF;  // a break in the middle: the run starts behind it
  EXPECT_EQ(CountSyncRun(window.data(), 1000, 100, &first), 4);
  EXPECT_EQ(first, 510);
  window[910] = 0xFF;  // the last follower is missing: nothing counts
  first = -7;
  EXPECT_EQ(CountSyncRun(window.data(), 1000, 100, &first), 0);
  EXPECT_EQ(first, -7);
  EXPECT_EQ(CountSyncRun(window.data(), 1000, 100, nullptr), 0);
}

TEST(CountSyncRunTest, NoFollowerInsideTheWindowIsNoRun) {
  const ByteVector window(300, 0x47);
  int32_t first = -7;
  EXPECT_EQ(CountSyncRun(window.data(), 300, 300, &first), 0);
  EXPECT_EQ(CountSyncRun(window.data(), 300, 0, &first), 0);
  EXPECT_EQ(CountSyncRun(window.data(), 0, 188, &first), 0);
  EXPECT_EQ(first, -7);
  EXPECT_EQ(CountSyncRun(window.data(), 300, 299, &first), 1);
  EXPECT_EQ(first, 0);
}

TEST(PacketSizeTest, FindsSizeAndFirstSync) {
  struct Case {
    const char* name;
    ByteVector window;
    int32_t packetSize;
    int32_t firstOffset;
  };
  std::vector<Case> cases;
  cases.push_back({"ts188", Window(Stream(188, 0, 30)), 188, 0});
  cases.push_back({"m2ts192 from offset 0", Window(Stream(192, 0, 30)), 192, 4});
  cases.push_back({"fec204 after 16 bytes", Window(Stream(204, 16, 30)), 204, 16});
  cases.push_back({"ts188 after junk", Window(Stream(188, 1000, 30)), 188, 1000});
  {
    // A stray sync byte whose follower 188 bytes on is payload.
    ByteVector bytes(50, 0x00);
    bytes[10] = 0x47;
    bytes[30] = 0x47;
    ByteVector packets = Stream(188, 0, 30);
    bytes.insert(bytes.end(), packets.begin(), packets.end());
    cases.push_back({"stray 0x47 before the packets", Window(bytes), 188, 50});
  }
  cases.push_back(
      {"damaged eighth packet", Window(TsBuilder(188).NullPackets(30).DamageSync(7).Bytes()), 188, 8 * 188});
  {
    ByteVector bytes = Stream(188, 0, 30);
    bytes.resize(3892);
    cases.push_back({"3892 bytes", Window(bytes), 0, 0});
    bytes = Stream(188, 0, 30);
    bytes.resize(21 * 188 + 1);  // the last sync byte of the window is there
    cases.push_back({"3949 bytes", Window(bytes), 188, 0});
  }
  cases.push_back({"all sync bytes: 188 ties 192", ByteVector(kDetectionWindowSize, 0x47), 188, 0});
  {
    ByteVector window(kDetectionWindowSize, 0x00);
    PutChain(window, 192, 15);
    PutChain(window, 204, 15);
    cases.push_back({"192 ties 204", window, 192, kDetectionWindowSize - 1 - 15 * 192});
    window.assign(kDetectionWindowSize, 0x00);
    PutChain(window, 188, 12);
    PutChain(window, 204, 12);
    cases.push_back({"188 ties 204", window, 188, kDetectionWindowSize - 1 - 12 * 188});
    window.assign(kDetectionWindowSize, 0x00);
    PutChain(window, 188, 11);
    PutChain(window, 204, 12);
    cases.push_back({"the larger count wins", window, 204, kDetectionWindowSize - 1 - 12 * 204});
    window.assign(kDetectionWindowSize, 0x00);
    PutChain(window, 192, 9);
    cases.push_back({"nine followers are not enough", window, 0, 0});
    PutChain(window, 192, 10);
    cases.push_back({"ten are", window, 192, kDetectionWindowSize - 1 - 10 * 192});
  }
  {
    ByteVector garbage(kDetectionWindowSize);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = i % 7 == 0 ? 0x47 : static_cast<uint8_t>(i);
    for (size_t i = 0; i < garbage.size(); ++i)
      if (i % 7 != 0 && garbage[i] == 0x47) garbage[i] = 0;
    cases.push_back({"garbage with sync bytes every 7", garbage, 0, 0});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.window.size(), static_cast<size_t>(kDetectionWindowSize));
    const PacketSizeResult result = DetectPacketSize(c.window.data());
    EXPECT_EQ(result.packetSize, c.packetSize);
    EXPECT_EQ(result.firstOffset, c.firstOffset);
  }
}

// Bytes between packets, `gaps` long in turn, after every `run` packets; a
// gap of 0 bytes stands for an RTP header (version 2, payload type 33) before
// every run, the first one included.
ByteVector Gapped(int packetSize, int run, const std::vector<int>& gaps, int packets = 60) {
  TsBuilder ts(packetSize);
  for (int i = 0; i < packets; ++i) {
    if (i % run == 0) {
      const int gap = gaps[static_cast<size_t>(i / run) % gaps.size()];
      if (gap == 0) {
        ts.Raw({0x80, 0x21, 0x00, static_cast<uint8_t>(i), 0x00, 0x01, 0x5F, 0x90, 0x12, 0x34, 0x56, 0x78});
      } else if (i > 0) {
        ts.Junk(gap);
      }
    }
    ts.NullPackets(1);
  }
  return Window(ts.Bytes());
}

// No stride passes the plain rule in these windows; runs between short gaps
// may stand in for it, and only they.
TEST(PacketSizeTest, RunsBetweenShortGaps) {
  struct Case {
    const char* name;
    ByteVector window;
    int32_t packetSize;
    int32_t firstOffset;
  };
  ByteVector damagedHeaders = Gapped(188, 5, {40});
  for (size_t at = 0; at < damagedHeaders.size(); ++at)
    if (damagedHeaders[at] == 0x47) damagedHeaders[at + 1] |= 0x80;  // transport_error_indicator
  const Case cases[] = {
      {"RTP header before every 7 packets", Gapped(188, 7, {0}), 188, 12},
      {"garbage after every 5 packets", Gapped(188, 5, {1, 37, 100, 187}), 188, 0},
      {"garbage after every 5 units of 192", Gapped(192, 5, {3, 150, 191}), 192, 4},
      {"garbage after every 5 units of 204", Gapped(204, 5, {20, 203}), 204, 0},
      {"garbage after every 3 packets", Gapped(188, 3, {40}), 188, 0},
      {"a gap of a whole packet", Gapped(188, 5, {30, 188}), 0, 0},
      {"runs of two", Gapped(188, 2, {40}), 0, 0},
      {"a single run cut by the end of a short file", Window(Stream(188, 0, 18)), 0, 0},
      {"runs that cover too little: three packets, then 400 bytes", Gapped(188, 3, {400}), 0, 0},
      {"headers no packet has", damagedHeaders, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PacketSizeResult result = DetectPacketSize(c.window.data());
    EXPECT_EQ(result.packetSize, c.packetSize);
    EXPECT_EQ(result.firstOffset, c.firstOffset);
  }
}

// Files of other formats, made by tests/data/make-not-ts-fixtures, and random
// bytes with sync bytes sprinkled in at several densities: none of them is
// taken for a transport stream, and the probe describes none.
TEST(PacketSizeTest, OtherFormatsAndRandomBytesAreNoTransportStreams) {
  std::vector<std::pair<std::string, ByteVector>> files;
  for (const char* name : {"clip.mp4", "clip.mkv", "clip.mpg", "tone.ac3", "tone.aac", "clip.h264"}) {
    std::ifstream in(std::string(TS_SOURCE_DIR) + "/tests/data/not-ts/" + name, std::ios::binary);
    files.emplace_back(name, ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_EQ(files.back().second.size(), 16384u) << name;
  }
  std::mt19937 random(20261225);
  for (unsigned percent : {0u, 1u, 5u, 10u, 20u}) {
    for (int round = 0; round < 25; ++round) {
      ByteVector bytes(16384);
      for (uint8_t& b : bytes) b = random() % 100 < percent ? 0x47 : static_cast<uint8_t>(random());
      files.emplace_back("random, " + std::to_string(percent) + "% sync bytes", bytes);
    }
  }
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    ByteVector window(file.second.begin(), file.second.begin() + kDetectionWindowSize);
    EXPECT_EQ(DetectPacketSize(window.data()).packetSize, 0);
    MemoryIo io(file.second);
    StdoutCapture capture;
    MediaFileDesc* desc = ProbeFile(io.Callbacks(), nullptr, nullptr);
    capture.Text();
    EXPECT_EQ(desc, nullptr);
    DescRelease(desc);
  }
}

// The counts a clean window shows, which the ties above rest on.
TEST(PacketSizeTest, CleanStreamCounts) {
  struct Case {
    int packetSize;
    int junk;
    int32_t c188, c192, c204;
  };
  const Case cases[] = {
      {188, 0, 21, 0, 0}, {188, 148, 20, 0, 0}, {192, 0, 0, 21, 0}, {204, 16, 0, 0, 19}, {204, 0, 0, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.packetSize << " after " << c.junk);
    const ByteVector window = Window(Stream(c.packetSize, c.junk, 30));
    EXPECT_EQ(CountSyncRun(window.data(), kDetectionWindowSize, 188, nullptr), c.c188);
    EXPECT_EQ(CountSyncRun(window.data(), kDetectionWindowSize, 192, nullptr), c.c192);
    EXPECT_EQ(CountSyncRun(window.data(), kDetectionWindowSize, 204, nullptr), c.c204);
  }
}

}  // namespace
