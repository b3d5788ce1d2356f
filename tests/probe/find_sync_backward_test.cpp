// The backward search on files made on demand by the memory IoCallbacks, so
// that tens of MiB cost only the blocks actually read.
#include "probe/find_sync_backward.h"

#include <gtest/gtest.h>

#include "tests/support/memory_io.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// Sync bytes every 188 bytes from offset 0 up to `end`, 0xFF between them,
// zero from `end` on.
auto SyncBelow(int64_t end) {
  return [end](int64_t offset) -> uint8_t {
    if (offset >= end) return 0x00;
    return offset % 188 == 0 ? 0x47 : 0xFF;
  };
}

MemoryIo GeneratedFile(int64_t size, std::function<uint8_t(int64_t)> generator) {
  MemoryIo file;
  file.SetGeneratedTail(size, std::move(generator));
  return file;
}

int BlockReads(const MemoryIo& file) { return file.CountOf(IoCall::kRead); }

TEST(FindSyncBackwardTest, CoarseStepsDownThenFineWalksFromTheTop) {
  // 25 MiB; packets only below 12 MiB. The coarse blocks at 25 and 15 MiB are
  // empty, the one near 5 MiB hits; the fine walk then comes down from 15 MiB
  // and stops at the highest block below 12 MiB.
  const int64_t packetsEnd = 12 * kMiB;
  const int64_t lastSync = (packetsEnd - 1) / 188 * 188;
  int64_t result = -1;
  for (PastEndSeek seek : kBothPastEndSeeks) {
    SCOPED_TRACE(NameOf(seek));
    MemoryIo file = GeneratedFile(25 * kMiB, SyncBelow(packetsEnd));
    file.pastEndSeek = seek;
    result = FindSyncBackward(25 * kMiB - 1000, 188, file.Callbacks());
    EXPECT_EQ(result, lastSync - 188);  // the last packet whose successor is in the block
    EXPECT_LE(BlockReads(file), kCoarseBlockLimit + kFineBlockLimit);
  }

  // A host without tell: the blocks' offsets follow from the seeks and reads.
  MemoryIo again = GeneratedFile(25 * kMiB, SyncBelow(packetsEnd));
  IoCallbacks io = again.Callbacks();
  io.tell = nullptr;
  EXPECT_EQ(FindSyncBackward(25 * kMiB - 1000, 188, io), result);
}

// The fine walk never starts above the first coarse block: a hit there is the
// result, read again as the fine walk's first block, and nothing above the
// caller's position or past the end of the file is read, whatever the host's
// seek does with positions past the end.
TEST(FindSyncBackwardTest, AHitInTheFirstBlockIsTheResultOnEveryHost) {
  struct Case {
    const char* name;
    int64_t size;
    int64_t position;
  };
  const Case cases[] = {
      {"middle of a 3 MiB file", 3 * kMiB + 1000, 1 * kMiB + 500},
      {"last packet of a 600 KB file", 600 * 1024, (600 * 1024 - 188) / 188 * 188},
      {"the first block of the file", 3000, 2100},
  };
  for (const Case& c : cases) {
    const int64_t blockEnd = c.position / kSearchBlockSize * kSearchBlockSize;
    const int64_t lastSyncInBlock = (blockEnd - 1) / 188 * 188;
    for (PastEndSeek seek : kBothPastEndSeeks) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << NameOf(seek));
      MemoryIo file = GeneratedFile(c.size, SyncBelow(c.size));
      file.pastEndSeek = seek;
      EXPECT_EQ(FindSyncBackward(c.position, 188, file.Callbacks()), lastSyncInBlock - 188);
      EXPECT_EQ(BlockReads(file), 2);
    }
  }
}

// 0x47 at `first` and `followers` strides on, in a block of 0xFF.
void PutRun(std::vector<uint8_t>& bytes, size_t first, int followers, int stride) {
  for (int k = 0; k <= followers; ++k) bytes[first + static_cast<size_t>(k * stride)] = 0x47;
}

TEST(FindSyncBackwardTest, ThreeFollowersOnlyWhenALimitEndsTheSearch) {
  // One block whose only run (from 1400) has exactly 3 followers; the coarse
  // step below it fails, and the fine walk ends on this block at its limit.
  std::vector<uint8_t> block(kSearchBlockSize, 0xFF);
  PutRun(block, 1400, 3, 188);
  {
    MemoryIo file(block);
    EXPECT_EQ(FindSyncBackward(kSearchBlockSize, 188, file.Callbacks()), 1400 + 2 * 188);
    // Without tell, across the refused seeks below offset 0.
    MemoryIo again(block);
    IoCallbacks io = again.Callbacks();
    io.tell = nullptr;
    EXPECT_EQ(FindSyncBackward(kSearchBlockSize, 188, io), 1400 + 2 * 188);
  }
  {
    // The same block at the top of an 11 MiB file with packets in its first
    // MiB: the coarse pass passes over it and the result comes from below.
    MemoryIo file = GeneratedFile(11 * kMiB, [&block](int64_t offset) -> uint8_t {
      if (offset >= 11 * kMiB - kSearchBlockSize)
        return block[static_cast<size_t>(offset - (11 * kMiB - kSearchBlockSize))];
      return SyncBelow(1 * kMiB)(offset);
    });
    const int64_t result = FindSyncBackward(11 * kMiB, 188, file.Callbacks());
    EXPECT_EQ(result, (1 * kMiB - 1) / 188 * 188 - 188);
  }
  {
    // Two followers are not enough even at the limit.
    std::vector<uint8_t> two(kSearchBlockSize, 0xFF);
    PutRun(two, 1600, 2, 188);
    MemoryIo file(two);
    EXPECT_EQ(FindSyncBackward(kSearchBlockSize, 188, file.Callbacks()), -1);
  }
}

TEST(FindSyncBackwardTest, NothingFound) {
  struct Case {
    const char* name;
    int64_t size;
    int64_t position;
  };
  const Case cases[] = {
      {"small file", 100000, 90000},
      {"25 MiB", 25 * kMiB, 25 * kMiB - 1},
      {"position below one block", 100000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo file = GeneratedFile(c.size, [](int64_t offset) -> uint8_t { return offset % 97 == 0 ? 0x47 : 0x11; });
    EXPECT_EQ(FindSyncBackward(c.position, 188, file.Callbacks()), -1);
    EXPECT_LE(BlockReads(file), kCoarseBlockLimit + kFineBlockLimit);
  }
}

TEST(FindSyncBackwardTest, EveryFraming) {
  for (int stride : {188, 192, 204}) {
    SCOPED_TRACE(stride);
    const int64_t size = 40 * stride * 100;
    MemoryIo file =
        GeneratedFile(size, [stride](int64_t offset) -> uint8_t { return offset % stride == 4 ? 0x47 : 0xFF; });
    const int64_t result = FindSyncBackward(size / 2, stride, file.Callbacks());
    EXPECT_EQ(result % stride, 4);
    EXPECT_LT(result + stride, size);
  }
}

}  // namespace
