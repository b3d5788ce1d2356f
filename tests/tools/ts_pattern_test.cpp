// The tool's own packet-pattern test, which tells a person why a file yields
// no description.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
