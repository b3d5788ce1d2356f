// The loads of the HostFiles that read one file side by side. Each HostFile
// reads from a block of the group; before loading bytes from the file it
// looks for a block that already holds them, loaded by another HostFile of
// the group, and reads from that one instead. Demuxers that step through the
// same stretch of the file one close behind the other so load it once.
// A block stays as it is while a HostFile reads from it; a block no one
// reads from keeps its bytes until it is loaded again. Used from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class LoadGroup {
 public:
  struct Block {
    int64_t start = 0;   // file offset of bytes[0]
    int64_t length = 0;  // bytes held from start on
    int32_t readers = 0;
    uint64_t loadOrder = 0;
    std::unique_ptr<uint8_t[]> bytes;
  };

  // Blocks kept beyond one per member once the group has two or more. A
  // demuxer in mode 1 whose PID is sparse (an audio PID between its bursts)
  // reads some hundreds of KiB ahead of the others in one ReadPacket call;
  // 2 MiB of blocks keep those loads for the others to find.
  static constexpr int32_t kSpareBlocks = 32;

  explicit LoadGroup(int32_t blockSize) : blockSize_(blockSize) {}
  LoadGroup(const LoadGroup&) = delete;
  LoadGroup& operator=(const LoadGroup&) = delete;

  int32_t BlockSize() const { return blockSize_; }
  void Join() { ++members_; }
  void Leave() { --members_; }

  // The block that holds the byte at `position` with the most bytes after
  // it, or null.
  Block* Holding(int64_t position);
  // A block to load into that no one reads from: a new one while the group
  // has fewer blocks than members (and spares), otherwise the one loaded
  // longest ago. A group of one member has one block, loaded again and again.
  // Its bytes are to be replaced, so it holds none when returned.
  Block* Spare();
  // The reader of a block reads from it until it releases it.
  void Use(Block* block) { ++block->readers; }
  void Release(Block* block) { --block->readers; }
  // Records a load into a spare block.
  void Loaded(Block* block, int64_t start, int64_t length);

 private:
  int32_t blockSize_;
  int32_t members_ = 0;
  uint64_t loads_ = 0;
  std::vector<std::unique_ptr<Block>> blocks_;  // stable addresses
};
