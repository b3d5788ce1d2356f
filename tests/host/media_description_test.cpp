// The stand-in media-description library keeps the invariants the plug-in relies on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/host_extensions.h"

namespace {

// Exercises the life of a description record: it starts zeroed, programs are appended to it and
// streams to a program, and one release call ends it. Further tests cover who may free the blocks,
// extra data with its own release call, and a forced allocation failure. The scan here takes the
// half-open range [from, to) byte by byte, so padding and fields without a check of their own
// count too.
bool ZeroBytes(const void* record, size_t from, size_t to) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = from; i < to; ++i)
    if (bytes[i]) return false;
  return true;
}

TEST(MediaDescriptionTest, NewRecordsAreZeroWhereThePlugInReads) {
  MediaFileDesc* desc = DescCreate();
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->programCount, 0);
  EXPECT_TRUE(ZeroBytes(desc, 0, sizeof *desc));

  DescAddProgram(desc, 1, 0x100);
  DescAddProgram(desc, 7, 0x200);
  ASSERT_EQ(desc->programCount, 2);
  EXPECT_EQ(desc->programs[1].programNumber, 7u);
  EXPECT_EQ(desc->programs[1].pmtPid, 0x200u);
  EXPECT_EQ(desc->programs[1].videoCount, 0);
  EXPECT_EQ(desc->programs[1].audioCount, 0);

  ProgramDesc* program = &desc->programs[0];
  StreamDesc* video = DescAddStream(program, kMediaVideo, 0x101, FourCc("T264"));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->mediaKind, kMediaVideo);
  EXPECT_EQ(video->pid, 0x101);
  EXPECT_EQ(video->codecCode, FourCc("T264"));
  // The nonzero values just checked must all lie in the first 12 bytes, and the rest of the record
  // must still be zero.
  EXPECT_TRUE(ZeroBytes(video, 12, sizeof *video));

  ASSERT_NE(DescAddStream(program, kMediaAudio, 0x102, FourCc("TAAC")), nullptr);
  ASSERT_NE(DescAddStream(program, kMediaAudio, 0x103, FourCc("AC3 ")), nullptr);
  // Kind 0 streams are kept where the plug-in never looks.
  ASSERT_NE(DescAddStream(program, kMediaOther, 0x104, FourCc("    ")), nullptr);
  // The kind 0 stream raises neither count.
  EXPECT_EQ(program->videoCount, 1);
  EXPECT_EQ(program->audioCount, 2);
  EXPECT_EQ(program->audioStreams[1].pid, 0x103);
  EXPECT_NE(program->auxBlock, nullptr);

  EXPECT_EQ(DescAddStream(nullptr, kMediaVideo, 1, 0), nullptr);
  DescRelease(desc);
  DescRelease(nullptr);
}

// The plug-in frees a removed program's arrays with free(): they must come from malloc.
TEST(MediaDescriptionTest, ProgramBlocksBelongToTheCHeap) {
  MediaFileDesc* desc = DescCreate();
  DescAddProgram(desc, 1, 0x100);
  DescAddStream(&desc->programs[0], kMediaVideo, 0x101, FourCc("MP2V"));
  DescAddStream(&desc->programs[0], kMediaOther, 0x105, FourCc("    "));
  std::free(desc->programs[0].videoStreams);
  std::free(desc->programs[0].audioStreams);
  std::free(desc->programs[0].auxBlock);
  // With the count at 0 the release has no program left to visit; otherwise it would meet arrays
  // that are already freed.
  desc->programCount = 0;
  DescRelease(desc);
}

TEST(MediaDescriptionTest, ExtraDataAndAllocations) {
  ExtraData* extra = DescNewExtraData();
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(ZeroBytes(extra, 0, sizeof *extra));
  // The test never frees this buffer itself; it leaves that to DescReleaseExtraData.
  extra->data = static_cast<uint8_t*>(DescAlloc(34));
  ASSERT_NE(extra->data, nullptr);
  std::memset(extra->data, 0xAB, 34);
  extra->size = 34;
  DescReleaseExtraData(extra);
  DescReleaseExtraData(nullptr);
  EXPECT_EQ(DescAlloc(-1), nullptr);
  // A size of 0 still gives a pointer that the caller must free, while a negative size gives null.
  void* empty = DescAlloc(0);
  EXPECT_NE(empty, nullptr);
  std::free(empty);
}

TEST(MediaDescriptionTest, FailureInjection) {
  // A count of 1 lets one add succeed and fails the next.
  HostFailAfter(kFailDescAddStream, 1);
  MediaFileDesc* desc = DescCreate();
  DescAddProgram(desc, 1, 0x100);
  EXPECT_NE(DescAddStream(&desc->programs[0], kMediaVideo, 0x101, 0), nullptr);
  EXPECT_EQ(DescAddStream(&desc->programs[0], kMediaVideo, 0x102, 0), nullptr);
  // -1 turns the injection off again, so later adds and other tests are not affected.
  HostFailAfter(kFailDescAddStream, -1);
  EXPECT_NE(DescAddStream(&desc->programs[0], kMediaVideo, 0x103, 0), nullptr);
  // Three adds, one failed: the failure must not leave a counted but empty entry.
  EXPECT_EQ(desc->programs[0].videoCount, 2);
  DescRelease(desc);
}

}  // namespace
