// The decode timestamp of a single transport packet, and its start time.
#pragma once

#include <cstdint>

#include "packet/clock.h"

// 90 kHz ticks to 100 ns as the description's times take them: truncated.
inline int64_t TicksToStartTime(uint32_t ticks) {
  return static_cast<int64_t>(ticks) * kUnitsPerSecond / kClockTicksPerSecond;
}

// The DTS of the packet (its PTS when the header carries no DTS), or
// kNoTimestamp. Only a packet that starts a PES and holds its whole header gives
// one. Only the transport packet's 188 bytes are parsed, whatever the framing.
uint32_t PacketDecodeTimestamp(const uint8_t* packet);
