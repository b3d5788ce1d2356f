// The continuity_counter of a PID (ISO/IEC 13818-1, 2.4.3.3): it steps by one,
// modulo 16, with every packet that carries a payload. A packet may be sent
// twice in a row, with the same counter and the same bytes, and the copy is
// discarded; a counter that repeats with other content, or that skips, tells
// of packets lost or damaged. The discontinuity_indicator of the adaptation
// field announces a counter that need not follow, and the null PID's counter
// means nothing.
#pragma once

#include <cstdint>

#include "packet/transport_packet.h"

constexpr uint16_t kNullPid = 0x1FFF;

// What a PID's last packet with payload leaves for its next one: the low five
// bits of byte 3 that it should carry (adaptation_field_control's payload bit
// and the next counter), marked with a bit that byte 3 never brings along, or
// 0 for nothing. A type of its own rather than a byte, so that storing it is
// not taken to change every byte the read path holds.
enum class CounterExpectation : uint8_t {};
constexpr CounterExpectation kNothingExpected = CounterExpectation{0};
constexpr uint8_t kExpectationMark = 0x20;
constexpr uint8_t kPayloadAndCounter = 0x1F;
constexpr uint8_t kCounterMask = 0x0F;

enum class CounterStep : uint8_t {
  kInOrder,    // the next counter, as expected
  kStart,      // nothing expected: the PID's first packet, or a discontinuity_indicator
  kRepeat,     // the previous counter again: a duplicate if the bytes are the same
  kGap,        // packets are missing between this one and the previous one
  kNoPayload,  // the counter does not step (adaptation_field_control '10')
  kNullPid,    // the null packet's counter is undefined
};

// adaptation_field_control with an adaptation field whose flags byte has
// discontinuity_indicator set (2.4.3.4).
inline bool DiscontinuityIndicated(const uint8_t* packet) {
  return (packet[3] & 0x20) && packet[4] > 0 && (packet[5] & 0x80);
}

// What a packet with payload leaves its PID's next packet to carry.
inline CounterExpectation ExpectedAfter(const uint8_t* packet) {
  return CounterExpectation{static_cast<uint8_t>(kExpectationMark | 0x10 | ((packet[3] + 1) & kCounterMask))};
}

// What a packet that was InOrder leaves its PID's next packet to carry: the
// same as ExpectedAfter, from the expectation it met.
inline CounterExpectation NextExpected(CounterExpectation met) {
  const uint8_t bits = static_cast<uint8_t>(met);
  return CounterExpectation{static_cast<uint8_t>((bits & ~kCounterMask) | ((bits + 1) & kCounterMask))};
}

// Whether the packet carries a payload and the counter that `expected` (what
// its PID's previous packet left) asks for: one compare.
inline bool InOrder(CounterExpectation expected, const uint8_t* packet) {
  return ((packet[3] & kPayloadAndCounter) | kExpectationMark) == static_cast<uint8_t>(expected);
}

// The step of the counter of `pid` to the packet, from what the PID's last
// packet left in `expected`, which the packet then updates.
inline CounterStep StepCounter(CounterExpectation& expected, const uint8_t* packet, uint16_t pid) {
  if (InOrder(expected, packet)) {
    expected = NextExpected(expected);
    return CounterStep::kInOrder;
  }
  if (!CarriesPayload(packet)) {
    // A packet without payload that announces a discontinuity leaves
    // nothing to expect.
    if (DiscontinuityIndicated(packet)) expected = kNothingExpected;
    return CounterStep::kNoPayload;
  }
  const CounterExpectation before = expected;
  expected = ExpectedAfter(packet);
  if (pid == kNullPid) return CounterStep::kNullPid;
  if (before == kNothingExpected || DiscontinuityIndicated(packet)) return CounterStep::kStart;
  return ((packet[3] + 1) & kCounterMask) == (static_cast<uint8_t>(before) & kCounterMask) ? CounterStep::kRepeat
                                                                                          : CounterStep::kGap;
}

// Packets missing at a gap, as far as the counter tells, from what its PID
// expected before the step: the count modulo 16, 1 to 14; whole rounds of 16
// leave no trace in it.
inline int32_t PacketsLostAtGap(CounterExpectation expectedBefore, const uint8_t* packet) {
  return (packet[3] - static_cast<uint8_t>(expectedBefore)) & kCounterMask;
}
