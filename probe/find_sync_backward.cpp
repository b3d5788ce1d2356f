// Backward search for a synchronised packet: a coarse pass in 10 MiB steps, then
// a fine pass block by block over the 10 MiB above the coarse hit, capped at
// the first coarse block.
#include "probe/find_sync_backward.h"

#include <algorithm>
#include <cstring>

#include "packet/sync_run.h"

namespace {

// A relative seek. `expected` follows the host's position for hosts without
// tell; the control flow never depends on the seek's result here.
int32_t MoveBy(const IoCallbacks& io, int64_t delta, int64_t& expected) {
  int32_t result = io.seek(io.handle, delta, kSeekCurrent);
  if (result >= 0) expected += delta;
  return result;
}

struct BlockRun {
  int32_t count = 0;        // followers of the block's run
  int32_t firstOffset = 0;  // run's first byte within the block
  int64_t blockStart = 0;   // file offset of the block's first byte
};

// Steps back one block from the current position and reads it; the read count
// is not tested, bytes not delivered stay zero. The file is then positioned
// where the read left it.
BlockRun ReadBlockBelow(const IoCallbacks& io, uint8_t* block, int32_t packetSize, int64_t& expected) {
  std::memset(block, 0, kSearchBlockSize);
  MoveBy(io, -kSearchBlockSize, expected);
  BlockRun run;
  // The block's offset comes from the host when it can tell; otherwise from
  // our own account of the seeks.
  run.blockStart = io.tell ? io.tell(io.handle) : expected;
  int32_t delivered = io.read(io.handle, block, kSearchBlockSize);
  if (delivered < 0) delivered = 0;
  if (delivered > kSearchBlockSize) delivered = kSearchBlockSize;
  expected += delivered;
  // Only what the read delivered counts, whatever the host left behind it.
  std::memset(block + delivered, 0, static_cast<size_t>(kSearchBlockSize - delivered));
  run.count = CountSyncRun(block, kSearchBlockSize, packetSize, &run.firstOffset);
  return run;
}

int64_t ResultOf(const BlockRun& run, int32_t packetSize) {
  return run.blockStart + run.firstOffset + static_cast<int64_t>(run.count - 1) * packetSize;
}

}  // namespace

int64_t FindSyncBackward(int64_t position, int32_t packetSize, const IoCallbacks& io) {
  if (!io.read || !io.seek || packetSize <= 0) return -1;
  uint8_t block[kSearchBlockSize];
  const int64_t start = position / kSearchBlockSize * kSearchBlockSize;
  int64_t expected = start;
  io.seek(io.handle, expected, kSeekSet);

  BlockRun run;
  bool coarseHit = false;
  for (int32_t pass = 1; pass <= kCoarseBlockLimit; ++pass) {
    run = ReadBlockBelow(io, block, packetSize, expected);
    if (run.count > kBackwardRunMinimum) {
      coarseHit = true;
      break;
    }
    const bool stepFailed = MoveBy(io, -kCoarseStep, expected) < 0;
    if (stepFailed || pass == kCoarseBlockLimit) break;
  }
  if (!coarseHit && run.count != kBackwardRunMinimum) return -1;

  // The fine walk starts 10 MiB - 2048 above the coarse hit, but never above
  // the first coarse block: the blocks above it reach past the caller's
  // position, whose packets the caller has read already, and past the end of
  // the file, where one host accepts the seek (POSIX lseek, Windows
  // SetFilePointerEx) and another refuses it, which would give two answers.
  MoveBy(io, std::min(kCoarseStep - kSearchBlockSize, start - expected), expected);
  for (int32_t pass = 1; pass <= kFineBlockLimit; ++pass) {
    run = ReadBlockBelow(io, block, packetSize, expected);
    if (run.count > kBackwardRunMinimum) return ResultOf(run, packetSize);
    if (pass == kFineBlockLimit) break;
    MoveBy(io, -kSearchBlockSize, expected);
  }
  if (run.count == kBackwardRunMinimum) return ResultOf(run, packetSize);
  return -1;
}
