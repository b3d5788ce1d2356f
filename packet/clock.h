// The 90 kHz clock of PTS and DTS (ISO/IEC 13818-1, 2.4.3.7) as this system
// holds it: the low 32 bits of the 33-bit value, which wrap every 2^32 ticks;
// outside the PES parser, in 100 ns units. Differences of such values are
// taken modulo the wrap.
#pragma once

#include <cstdint>

constexpr int64_t kClockTicksPerSecond = 90000;
constexpr int64_t kUnitsPerSecond = 10000000;  // 100 ns units
// The range of the 32-bit tick values: 2^32.
constexpr uint64_t kClockTickRange = uint64_t{1} << 32;

// 2^32 ticks of 90 kHz in 100 ns (477218588444.4, rounded down).
constexpr int64_t kClockWrap = static_cast<int64_t>(kClockTickRange * kUnitsPerSecond / kClockTicksPerSecond);
static_assert(kClockWrap == 477218588444);

// The read path's discontinuity: a step of more than 2.9 s between two decode
// times of a PID.
constexpr int64_t kDiscontinuityThreshold = 29 * kUnitsPerSecond / 10;

// a - b taken modulo the wrap, within -kClockWrap / 2 .. kClockWrap / 2: the
// step from b to a when the two lie less than half a wrap (6.6 h) apart.
inline int64_t WrappedDifference(int64_t a, int64_t b) {
  int64_t difference = (a - b) % kClockWrap;
  if (difference > kClockWrap / 2) difference -= kClockWrap;
  if (difference < -kClockWrap / 2) difference += kClockWrap;
  return difference;
}

// Whether two decode times lie on one clock: within the discontinuity
// threshold of each other, modulo the wrap.
inline bool OnOneClock(int64_t a, int64_t b) {
  const int64_t difference = WrappedDifference(a, b);
  return difference <= kDiscontinuityThreshold && difference >= -kDiscontinuityThreshold;
}
