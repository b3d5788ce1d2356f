// The loads of the HostFiles that read one file side by side. Each HostFile
// reads from a block of the group; before loading bytes from the file it
// looks for a block that already holds them, loaded by another HostFile of
// the group, and reads from that one instead. Demuxers that step through the
// same stretch of the file one close behind the other so load it once.
// A block stays as it is while a HostFile reads from it; a block no one
// reads from keeps its bytes until it is loaded again.
//
// Read-ahead: when a HostFile that asks for it reads on sequentially, the
// next few blocks are loaded on a thread of the group's own, so that the
// system's copy from the page cache goes on while the plug-in works. The
// HostFiles themselves are used from one thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoadGroup {
 public:
  struct Block {
    int64_t start = 0;   // file offset of bytes[0]
    int64_t length = 0;  // bytes held from start on; while loading, asked for
    int32_t readers = 0;
    bool loading = false;
    bool readAhead = false;  // loaded ahead and not used since
    uint64_t loadOrder = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };

  // Blocks kept beyond one per member once the group has two or more. A
  // demuxer in mode 1 whose PID is sparse (an audio PID between its bursts)
  // reads some hundreds of KiB ahead of the others in one ReadPacket call;
  // 2 MiB of blocks keep those loads for the others to find.
  static constexpr int32_t kSpareBlocks = 32;
  // Blocks loaded ahead of a sequential reader.
  static constexpr int32_t kReadAheadBlocks = 8;

  LoadGroup(std::string path, int32_t blockSize) : path_(std::move(path)), blockSize_(blockSize) {}
  ~LoadGroup();
  LoadGroup(const LoadGroup&) = delete;
  LoadGroup& operator=(const LoadGroup&) = delete;

  int32_t BlockSize() const { return blockSize_; }
  void Join();
  void Leave();

  // The block that holds the byte at `position` with the most bytes after
  // it, now read by the caller, or null. A block being loaded ahead that
  // will hold it is waited for. `readAhead` tells whether the block was
  // loaded ahead and is used for the first time.
  Block* UseHolding(int64_t position, bool& readAhead);
  // A block for the caller to load into, read by it: a new one while the
  // group has fewer blocks than it keeps (one per member, the spares, the
  // read-ahead), otherwise the one loaded longest ago that no one reads.
  // A group of one member has one block, loaded again and again.
  Block* UseSpare(int64_t start, int64_t length);
  // Records the caller's load into the block UseSpare gave it.
  void Loaded(Block* block, int64_t length);
  void Release(Block* block);
  // A reader reading on sequentially has loaded up to `end`: the blocks
  // after it, up to `limit`, are loaded ahead.
  void ReadAheadFrom(int64_t end, int64_t limit);

 private:
  Block* HoldingLocked(int64_t position);
  Block* SpareLocked();
  void ReadAhead();

  const std::string path_;
  const int32_t blockSize_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t members_ = 0;
  uint64_t loads_ = 0;
  std::vector<std::unique_ptr<Block>> blocks_;  // stable addresses
  // The read-ahead thread loads from aheadNext_ up to aheadEnd_.
  std::thread aheadThread_;
  bool aheadStarted_ = false;
  bool stopping_ = false;
  int64_t aheadNext_ = 0;
  int64_t aheadEnd_ = 0;
};
