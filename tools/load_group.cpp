// Blocks shared by the file accesses of one group.
#include "tools/load_group.h"

LoadGroup::Block* LoadGroup::Holding(int64_t position) {
  Block* best = nullptr;
  for (const auto& block : blocks_) {
    if (block->length <= 0 || position < block->start || position >= block->start + block->length) continue;
    if (!best || block->start + block->length > best->start + best->length) best = block.get();
  }
  return best;
}

LoadGroup::Block* LoadGroup::Spare() {
  Block* oldest = nullptr;
  if (static_cast<int32_t>(blocks_.size()) >= members_ + (members_ > 1 ? kSpareBlocks : 0)) {
    for (const auto& block : blocks_)
      if (block->readers == 0 && (!oldest || block->loadOrder < oldest->loadOrder)) oldest = block.get();
  }
  if (!oldest) {
    // Every block has a reader (or the group is still growing): one more.
    blocks_.push_back(std::make_unique<Block>());
    oldest = blocks_.back().get();
    oldest->bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(blockSize_));
  }
  oldest->start = 0;
  oldest->length = 0;
  return oldest;
}

void LoadGroup::Loaded(Block* block, int64_t start, int64_t length) {
  block->start = start;
  block->length = length;
  block->loadOrder = ++loads_;
}
