// Confirming a stream's timestamp reading by the next one the scan meets.
#include "probe/timestamp_confirmation.h"

namespace {

constexpr int32_t kNeighbourTicks = 261000;  // 2.9 s: the read path's discontinuity threshold

// Modulo 2^32, so that a wrap of the clock between two readings costs nothing.
bool Neighbours(uint32_t a, uint32_t b) {
  const int32_t difference = static_cast<int32_t>(a - b);
  return difference >= -kNeighbourTicks && difference <= kNeighbourTicks;
}

}  // namespace

bool TimestampConfirmation::Offer(uint16_t pid, uint32_t ticks, uint32_t* confirmed) {
  auto [at, fresh] = readings_.try_emplace(pid);
  Readings& r = at->second;
  if (fresh) {
    r.first = ticks;
    r.earlier = ticks;
    return false;
  }
  if (r.confirmed) return false;
  if (Neighbours(ticks, r.earlier)) {
    *confirmed = r.earlier;
  } else if (r.hasLater && Neighbours(ticks, r.later)) {
    *confirmed = r.later;
  } else {
    // No two readings agree yet: keep the last two.
    if (r.hasLater) r.earlier = r.later;
    r.later = ticks;
    r.hasLater = true;
    return false;
  }
  r.confirmed = true;
  return true;
}
