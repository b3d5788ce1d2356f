// The stream-type table's codes as the host reads them, and the ISO/IEC
// 13818-1 category ranges of the dumps.
#include "probe/stream_type_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Pins down the stream-type table by looking up sample rows and by walking all of them. The
// samples are compared field by field, while the walk checks how many distinct types there are and
// that codec code and media kind agree. StreamTypeIsoName is tested separately because its names
// can differ from the table's: 0x0F is "AAC Audio" there but "ISO/IEC 13818-1 reserved" here.
TEST(StreamTypeTableTest, CodesReadAsLittleEndianWords) {
  struct Case {
    uint32_t streamType;
    uint32_t codecCode;
    const char* inMemory;  // the same code, byte by byte
    int32_t mediaKind;
    const char* name;
    const char* description;
  };
  const Case cases[] = {
      {0x00, 0x20202020, "    ", 0, "", ""},
      {0x02, 0x5632504D, "MP2V", 2, "MPEG-2 Video", "ISO/IEC 13818-2 Video"},
      {0x03, 0x4131504D, "MP1A", 3, "MPEG-1 Audio", "ISO/IEC 11172 Audio"},
      {0x0E, 0x20202020, "    ", 0, "ISO/IEC 13818-1 auxillary", "ISO/IEC 13818-1 auxillary"},
      {0x0F, 0x43414154, "TAAC", 3, "AAC Audio", "AAC Audio"},
      {0x81, 0x20334341, "AC3 ", 3, "AC3 Audio", "AC-3 Audio"},
      {0xEA, 0x31435654, "TVC1", 2, "VC1 Video", "Microsoft VC1 Video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.streamType);
    const StreamTypeEntry* entry = FindStreamType(c.streamType);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->codecCode, c.codecCode);
    // Compares the code as stored, which needs a little-endian host: 0x5632504D lies in memory as
    // 4D 50 32 56, "MP2V". Four bytes leave out the literal's terminating zero.
    EXPECT_EQ(std::memcmp(&entry->codecCode, c.inMemory, 4), 0);
    EXPECT_EQ(entry->mediaKind, c.mediaKind);
    EXPECT_STREQ(entry->name, c.name);
    EXPECT_STREQ(entry->description, c.description);
  }
}

TEST(StreamTypeTableTest, TwentyOneDistinctRowsAndNothingElse) {
  std::set<uint32_t> types;
  for (const StreamTypeEntry& entry : StreamTypeTable) types.insert(entry.streamType);
  // The set merges equal types, so 21 rows with one type repeated would give 20.
  EXPECT_EQ(types.size(), 21u);
  // 0x100 does not fit a byte: a lookup that narrowed it would find the row of type 0x00.
  for (uint32_t type : {0x11u, 0x1Au, 0x24u, 0x80u, 0x86u, 0x100u}) EXPECT_EQ(FindStreamType(type), nullptr) << type;
  // Every row without a codec is neither video nor audio, and the other way round.
  for (const StreamTypeEntry& entry : StreamTypeTable)
    EXPECT_EQ(entry.codecCode == 0x20202020u, entry.mediaKind == 0) << entry.streamType;
}

TEST(StreamTypeIsoNameTest, RangeBoundaries) {
  struct Case {
    uint8_t type;
    const char* name;
  };
  const Case cases[] = {
      {0x00, "Reserved"},
      {0x01, "ISO/IEC 11172 Video"},
      {0x09, "H222.1"},
      {0x0E, "ISO/IEC 13818-1 auxillary"},
      {0x0F, "ISO/IEC 13818-1 reserved"},
      {0x1B, "ISO/IEC 13818-1 reserved"},
      {0x7F, "ISO/IEC 13818-1 reserved"},
      {0x80, "User Private"},
      {0xFF, "User Private"},
  };
  // The cast prints a failing type as a number, as a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_STREQ(StreamTypeIsoName(c.type), c.name) << static_cast<int>(c.type);
}

}  // namespace
