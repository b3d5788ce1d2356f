// Packet-size detection for captures with bytes between packets: a raw RTP
// dump (a 12-byte RTP header before every datagram of 7 packets) or a
// capture with garbage after every few packets never shows the 10 sync bytes
// in a row that a plain file shows.
#pragma once

#include <cstdint>

#include "probe/packet_size.h"

// How much of the window the runs must cover: three quarters.
constexpr int32_t kGappedCoverNumerator = 3;
constexpr int32_t kGappedCoverDenominator = 4;

// The stride whose packet starts (a sync byte and a header a packet can have)
// recur through the window in runs of at least kShortestRun packets, at least two of them, each after the one before it
// by a gap shorter than a packet, the window ending inside a run or such a
// gap, and the runs covering three quarters of the window; the first offset
// is the first run's first byte. Of several strides the one whose runs cover
// most wins, equal cover going to the smaller size. {0, 0} when none does.
PacketSizeResult DetectGappedPacketSize(const uint8_t* window);
