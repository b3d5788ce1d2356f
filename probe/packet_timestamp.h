// The first timestamp of a stream as the probe keeps it while it runs, and
// the decode timestamp of a single transport packet.
#pragma once

#include <cstdint>

#include "packet/clock.h"

// While the probe runs, a stream's duration holds -t - 1.0 once its first
// timestamp t (90 kHz, low 32 bits) is known: negative, and distinct from 0.0
// even for t = 0.
inline double FirstTimestampMarker(uint32_t ticks) { return -static_cast<double>(ticks) - 1.0; }

inline uint32_t FirstTimestampOfMarker(double marker) {
  const double ticks = -(marker + 1.0);
  if (!(ticks >= 0.0 && ticks < static_cast<double>(kClockTickRange))) return 0;
  return static_cast<uint32_t>(ticks);
}

// 90 kHz ticks to 100 ns as the description's times take them: truncated.
inline int64_t TicksToStartTime(uint32_t ticks) {
  return static_cast<int64_t>(ticks) * kUnitsPerSecond / kClockTicksPerSecond;
}

// The DTS of the packet (its PTS when the header carries no DTS), or
// kNoTimestamp. Only a packet that starts a PES and holds its whole header gives
// one. Only the transport packet's 188 bytes are parsed, whatever the framing.
uint32_t PacketDecodeTimestamp(const uint8_t* packet);
