// The builder's own output, checked where a fault would mislead every other test.
#include "tests/support/ts_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(TsBuilderTest, SectionsCarryAValidCrc) {
  for (const ByteVector& section :
       {PatSection({{0, 0x10}, {1, 0x100}}), PmtSection(1, 0x101, {{0x1B, 0x101}, {0x0F, 0x102}})}) {
    // Over a section including its own CRC, the MPEG CRC leaves 0.
    EXPECT_EQ(Crc32Mpeg(section.data(), section.size()), 0u);
    const size_t sectionLength = ((section[1] & 0x0F) << 8) | section[2];
    EXPECT_EQ(sectionLength + 3, section.size());
  }
}

TEST(TsBuilderTest, FramingsPlaceTheSyncByte) {
  struct Case {
    int packetSize;
    size_t firstSync;
  };
  for (const Case c : {Case{188, 0}, Case{192, 4}, Case{204, 0}}) {
    SCOPED_TRACE(c.packetSize);
    TsBuilder builder(c.packetSize);
    builder.Pat({{1, 0x100}}).NullPackets(3);
    ByteVector bytes = builder.Bytes();
    ASSERT_EQ(bytes.size(), 4u * c.packetSize);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(builder.SyncOffset(i), c.firstSync + i * c.packetSize);
      EXPECT_EQ(bytes[builder.SyncOffset(i)], 0x47);
    }
  }
}

TEST(TsBuilderTest, PesSpansPacketsWithStuffingAtTheEnd) {
  TsBuilder builder;
  builder.Pes(0x101, PesBuilder().Pts(900000).PayloadBytes(400), /*firstPacketBytes*/ 5);
  ByteVector bytes = builder.Bytes();
  ASSERT_EQ(builder.PacketCount(), 4);  // 5 + 184 + 184 + the rest of 414 bytes
  EXPECT_EQ(bytes[1] & 0x40, 0x40);
  EXPECT_EQ(bytes[188 + 1] & 0x40, 0);
  // The first packet carries 5 PES bytes behind a stuffed adaptation field.
  EXPECT_EQ(bytes[3] & 0x30, 0x30);
  EXPECT_EQ(bytes[4], 184 - 5 - 1);
  EXPECT_EQ(bytes[188 - 5], 0x00);
  EXPECT_EQ(bytes[188 - 3], 0x01);
  // Continuity counters count up per PID.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[188 * i + 3] & 0x0F, i);
}

}  // namespace
