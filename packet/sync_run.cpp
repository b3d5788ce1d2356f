// Sync-byte runs that reach the end of a window.
#include "packet/sync_run.h"

#include "packet/transport_packet.h"

// Offsets of one residue class modulo the stride form one chain; a j qualifies
// exactly when it lies in the tail of its chain that holds nothing but sync
// bytes and has at least one follower. So the smallest qualifying j is the
// smallest tail start over all chains, found by walking each chain backwards
// from its last offset: every byte is looked at once at most.
int32_t CountSyncRun(const uint8_t* window, int32_t length, int32_t stride, int32_t* firstOffset) {
  if (!window || length <= 0 || stride <= 0 || stride >= length) return 0;
  int32_t best = length;
  for (int32_t residue = 0; residue < stride; ++residue) {
    int32_t last = residue + (length - 1 - residue) / stride * stride;
    int32_t start = last + stride;
    for (int32_t at = last; at >= 0 && window[at] == kSyncByte; at -= stride) start = at;
    if (start + stride < length && start < best) best = start;
  }
  if (best == length) return 0;
  if (firstOffset) *firstOffset = best;
  return (length - 1 - best) / stride;
}
