// The descriptor records as the host reads them, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/exports.h"

namespace {

// Stops at the first null or after `units` characters, so a field filled to its end without a
// terminator is still read within bounds.
std::u16string FieldText(const char16_t* field, size_t units) {
  size_t n = 0;
  while (n < units && field[n]) ++n;
  return std::u16string(field, n);
}

// FieldText stops at the first null and would miss leftovers behind it; this covers the terminator
// and the padding up to the field's end.
bool ZeroFrom(const char16_t* field, size_t from, size_t units) {
  for (size_t i = from; i < units; ++i)
    if (field[i] != 0) return false;
  return true;
}

bool AllZero(const void* record, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i]) return false;
  return true;
}

uint32_t WordAt(const void* record, size_t offset) {
  uint32_t value;
  // Copying the bytes reads a word at any offset without alignment or aliasing trouble, in the
  // machine's own byte order.
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, 4);
  return value;
}

TEST(DescriptorRecordsTest, DemuxInfoArrayAsTheHostReadsIt) {
  const DemuxInfo* info = GetDemuxInfoArray();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, GetDemuxInfoArray());
  EXPECT_EQ(FieldText(info->name, 128), u"Transport Stream Demuxer");
  // The text has 24 characters, so units 24 to 127 must be zero.
  EXPECT_TRUE(ZeroFrom(info->name, 24, 128));
  // The name takes 128 units of 2 bytes, which puts the next field at byte 256.
  EXPECT_EQ(WordAt(info, 256), 0x20205354u);
  EXPECT_EQ(WordAt(info, 260), 15u);
  for (size_t offset = 264; offset < 288; offset += 4) EXPECT_NE(WordAt(info, offset), 0u) << offset;
  // An all-zero record must follow the single entry, so the array needs room for at least two.
  EXPECT_TRUE(AllZero(&info[1], sizeof(DemuxInfo)));
}

TEST(DescriptorRecordsTest, FileInfoSupportArrayAsTheHostReadsIt) {
  const FileInfoSupport* support = GetFileInfoSupport();
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support, GetFileInfoSupport());
  EXPECT_EQ(FieldText(support->name, 128), u"Transport Stream");
  EXPECT_TRUE(ZeroFrom(support->name, 16, 128));
  EXPECT_EQ(WordAt(support, 256), 0x20205354u);
  EXPECT_EQ(FieldText(support->extensions, 128), u".ts;.tp;.trp;.m2ts");
  EXPECT_TRUE(ZeroFrom(support->extensions, 18, 128));
  // 256 bytes of name, 4 of the word after it and 256 of extensions come to 516.
  EXPECT_EQ(WordAt(support, 516), 15u);
  EXPECT_NE(WordAt(support, 520), 0u);
  EXPECT_TRUE(AllZero(&support[1], sizeof(FileInfoSupport)));
}

TEST(DescriptorRecordsTest, NullHandlesGiveNeutralResults) {
  const DemuxInfo* info = GetDemuxInfoArray();
  TsPacket packet{};
  EXPECT_EQ(info->GetPacketSize(nullptr), 0);
  EXPECT_EQ(info->ReadPacket(nullptr, &packet, 0), 0);
  EXPECT_EQ(info->ReadPacket(nullptr, nullptr, 1), 0);
  EXPECT_EQ(info->SeekDemux(nullptr, 0, 4, 0), 0);
  EXPECT_EQ(info->SeekDemux(nullptr, 123, 2, 0), 0);
  EXPECT_EQ(info->GetExtraData(nullptr, 0x100), nullptr);
  // There is no result to compare: the test only needs this call to return.
  info->CloseDemux(nullptr);
}

TEST(DescriptorRecordsTest, MissingCallbacksFailBeforeAnyCall) {
  // Value-initialised, so its callbacks are null and calling one would crash the test instead of
  // giving a null result.
  IoCallbacks none{};
  EXPECT_EQ(GetFileInfoSupport()->GetFileInfo(none), nullptr);
  EXPECT_EQ(GetDemuxInfoArray()->OpenDemux(none, 0, 0, 0), nullptr);
}

}  // namespace
