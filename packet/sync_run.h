// The sync-byte run counter: the one primitive of synchronisation, behind
// packet-size detection, the backward search and the packet reader's resync.
#pragma once

#include <cstdint>

// The smallest offset j of `window` from which every byte at j + k * stride
// (k = 1, 2, ... while inside `length`) is the sync byte, there being at least
// one such follower. Gives the number of followers (0 when no j qualifies) and,
// when positive and `firstOffset` is not null, writes j there. A run that breaks
// before the end of the window counts for nothing.
int32_t CountSyncRun(const uint8_t* window, int32_t length, int32_t stride, int32_t* firstOffset);
