// The search for a synchronised packet at or below a file position, for the
// end-of-file timestamp scan when a packet it reads lacks the sync byte.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

constexpr int32_t kSearchBlockSize = 2048;
constexpr int64_t kCoarseStep = 10 * 1024 * 1024;  // 10 MiB downward per coarse block
constexpr int32_t kCoarseBlockLimit = 100;
constexpr int32_t kFineBlockLimit = 5120;  // 5120 blocks of 2048 bytes: 10 MiB
// A block is accepted with more followers than this; with exactly this many
// only when it is the last block a limit lets the search read.
constexpr int32_t kBackwardRunMinimum = 3;

// File offset of the last packet of a sync run whose successor also lies in the
// accepted block, or -1. Coarse 2048-byte blocks every 10 MiB downward from
// `position`, then a fine walk down the 10 MiB above the coarse hit, top first,
// but never above the first coarse block (the 2048 bytes below `position`
// rounded down to a multiple of 2048): the result always lies below
// `position`, whatever the host's seek does with positions past the end. Uses read, seek and tell; leaves the
// file wherever its last read or seek left it.
int64_t FindSyncBackward(int64_t position, int32_t packetSize, const IoCallbacks& io);
