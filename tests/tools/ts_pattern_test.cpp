// The tool's own packet-pattern test, which tells a person why a file yields
// no description.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/host_file.h"
#include "tools/ts_pattern.h"

namespace {

std::vector<uint8_t> Units(int32_t size, int32_t firstSync, int32_t length) {
  std::vector<uint8_t> bytes(static_cast<size_t>(length), 0x00);
  for (int32_t at = firstSync; at < length; at += size) bytes[static_cast<size_t>(at)] = 0x47;
  return bytes;
}

TEST(TsPatternTest, FindsTheStrideAndTheFirstSyncByte) {
  struct PatternCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t packetSize;
    int32_t firstSync;
  };
  std::vector<uint8_t> broken = Units(188, 0, 4096);
  broken[188 * 15] = 0x00;  // a run that breaks before the end counts for nothing
  const PatternCase cases[] = {
      {"188 from 0", Units(188, 0, 4096), 188, 0},
      {"192 with its prefix", Units(192, 4, 4096), 192, 4},
      {"204", Units(204, 0, 4096), 204, 0},
      {"188 after junk", Units(188, 37, 4096), 188, 37},
      {"eleven packets are enough", Units(188, 0, 11 * 188), 188, 0},
      {"ten packets are not", Units(188, 0, 10 * 188), 0, 0},
      {"a broken run", broken, 0, 0},
      {"no sync bytes", std::vector<uint8_t>(4096, 'x'), 0, 0},
  };
  for (const PatternCase& c : cases) {
    SCOPED_TRACE(c.name);
    PacketPattern found = FindPacketPattern(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(found.packetSize, c.packetSize);
    if (c.packetSize) {
      EXPECT_EQ(found.firstSync, c.firstSync);
    }
  }
}

// info shows the packet size by the plug-in's rule without opening a demuxer:
// the run must reach the end of the 4096-byte window, the largest count wins.
TEST(TsPatternTest, DetectedPacketSizeFollowsTheProbesRule) {
  struct SizeCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t packetSize;
  };
  std::vector<uint8_t> both = Units(188, 0, 4096);
  for (int32_t at = 0; at < 4096; at += 204) both[static_cast<size_t>(at)] = 0x47;  // 21 and 20 followers
  std::vector<uint8_t> damaged = Units(188, 0, 4096);
  damaged[188 * 7] = 0x00;  // the run from the eighth packet on still has 13 followers
  const SizeCase cases[] = {
      {"188", Units(188, 0, 4096), 188},
      {"192 from its prefix", Units(192, 4, 4096), 192},
      {"204 at 16", Units(204, 16, 4096), 204},
      {"the larger count wins", both, 188},
      {"damage early in the window", damaged, 188},
      {"a short file: the zeros break every run", Units(188, 0, 3892), 0},
  };
  const std::string path = ::testing::TempDir() + "detected_packet_size.ts";
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
    std::fclose(out);
    HostFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    EXPECT_EQ(DetectedPacketSize(file), c.packetSize);
  }
  std::remove(path.c_str());
}

}  // namespace
