// Blocks shared by the file accesses of one group, and the read-ahead thread.
#include "tools/load_group.h"

#include <algorithm>
#include <fstream>

#include "tools/platform.h"

LoadGroup::~LoadGroup() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (aheadThread_.joinable()) aheadThread_.join();
}

void LoadGroup::Join() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++members_;
}

void LoadGroup::Leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --members_;
}

LoadGroup::Block* LoadGroup::HoldingLocked(int64_t position) {
  Block* best = nullptr;
  for (const auto& block : blocks_) {
    if (block->length <= 0 || position < block->start || position >= block->start + block->length) continue;
    if (!best || block->start + block->length > best->start + best->length) best = block.get();
  }
  return best;
}

LoadGroup::Block* LoadGroup::UseHolding(int64_t position, bool& readAhead) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Block* block = HoldingLocked(position);
    if (!block) return nullptr;
    if (block->loading) {
      // Only the read-ahead thread loads while a reader waits.
      changed_.wait(lock);
      continue;
    }
    readAhead = block->readAhead;
    block->readAhead = false;
    ++block->readers;
    return block;
  }
}

LoadGroup::Block* LoadGroup::SpareLocked() {
  const int32_t kept = members_ + (members_ > 1 ? kSpareBlocks : 0) + (aheadStarted_ ? kReadAheadBlocks : 0);
  Block* oldest = nullptr;
  if (static_cast<int32_t>(blocks_.size()) >= kept) {
    for (const auto& block : blocks_)
      if (block->readers == 0 && !block->loading && (!oldest || block->loadOrder < oldest->loadOrder))
        oldest = block.get();
  }
  if (!oldest) {
    // Every block is in use (or the group is still growing): one more.
    blocks_.push_back(std::make_unique<Block>());
    oldest = blocks_.back().get();
    oldest->bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(blockSize_));
  }
  oldest->readAhead = false;
  return oldest;
}

LoadGroup::Block* LoadGroup::UseSpare(int64_t start, int64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  Block* block = SpareLocked();
  block->start = start;
  block->length = length;
  block->loading = true;  // by the caller, so that the read-ahead passes over it
  block->readers = 1;
  return block;
}

void LoadGroup::Loaded(Block* block, int64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  block->length = length;
  block->loading = false;
  block->loadOrder = ++loads_;
}

void LoadGroup::Release(Block* block) {
  std::lock_guard<std::mutex> lock(mutex_);
  --block->readers;
}

void LoadGroup::ReadAheadFrom(int64_t end, int64_t limit) {
  const int64_t window = static_cast<int64_t>(kReadAheadBlocks) * blockSize_;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reader behind the others, within what the group keeps, changes
    // nothing; one past the read-ahead, or far from it, restarts it there.
    const int64_t kept = static_cast<int64_t>(kSpareBlocks + kReadAheadBlocks) * blockSize_;
    if (end > aheadEnd_ || end < aheadNext_ - kept) aheadNext_ = end;
    aheadEnd_ = std::max(aheadEnd_, std::min(end + window, limit));
    if (aheadNext_ > aheadEnd_) aheadEnd_ = aheadNext_;
    if (!aheadStarted_) {
      aheadStarted_ = true;
      aheadThread_ = std::thread(&LoadGroup::ReadAhead, this);
    }
    // Waking the thread is a system call when it waits: it is woken for
    // half the window at a time, or for the last blocks of the file.
    wake = aheadEnd_ - aheadNext_ >= window / 2 || (aheadEnd_ == limit && aheadNext_ < aheadEnd_);
  }
  if (wake) changed_.notify_all();
}

void LoadGroup::ReadAhead() {
  std::ifstream file;
  file.rdbuf()->pubsetbuf(nullptr, 0);
  file.open(platform::PathFromUtf8(path_), std::ios::binary);
  int64_t filePosition = -1;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || aheadNext_ < aheadEnd_; });
    if (stopping_) return;
    const int64_t start = aheadNext_;
    if (Block* held = HoldingLocked(start)) {
      // Loaded already, or being loaded: on past it.
      aheadNext_ = std::max(aheadNext_, held->start + held->length);
      continue;
    }
    Block* block = SpareLocked();
    const int64_t want = std::min<int64_t>(blockSize_, aheadEnd_ - start);
    block->start = start;
    block->length = want;
    block->loading = true;
    lock.unlock();
    // A failed read loads less; the reader that needs the rest loads it
    // itself, and meets the failure itself.
    int64_t got = 0;
    if (file.is_open()) {
      if (filePosition != start) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(start), std::ios::beg);
      }
      if (file) {
        file.read(reinterpret_cast<char*>(block->bytes.get()), static_cast<std::streamsize>(want));
        got = static_cast<int64_t>(file.gcount());
      }
    }
    filePosition = got == want ? start + got : -1;
    lock.lock();
    block->length = got;
    block->loading = false;
    block->readAhead = got > 0;
    block->loadOrder = ++loads_;
    if (got < want) {
      aheadEnd_ = aheadNext_;  // until a reader asks again
    } else if (aheadNext_ == start) {
      aheadNext_ = start + got;
    }
    changed_.notify_all();
  }
}
