// The 90 kHz clock as the read path holds it: the low 32 bits of the 33-bit
// PTS and DTS (ISO/IEC 13818-1, 2.4.3.7), which wrap every 2^32 ticks, in
// 100 ns. Differences of such values are taken modulo the wrap.
#pragma once

#include <cstdint>

// 2^32 ticks of 90 kHz in 100 ns (477218588444.4, rounded down).
constexpr int64_t kClockWrap = 477218588444;

// a - b taken modulo the wrap, within -kClockWrap / 2 .. kClockWrap / 2: the
// step from b to a when the two lie less than half a wrap (6.6 h) apart.
inline int64_t WrappedDifference(int64_t a, int64_t b) {
  int64_t difference = (a - b) % kClockWrap;
  if (difference > kClockWrap / 2) difference -= kClockWrap;
  if (difference < -kClockWrap / 2) difference += kClockWrap;
  return difference;
}
