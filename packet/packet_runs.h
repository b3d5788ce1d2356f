// Sync-byte runs broken by gaps. Captures often put bytes between packets (an
// RTP header before each datagram's packets, garbage after every few), so
// their sync bytes recur at the packet stride in runs rather than in one
// chain through the window.
#pragma once

#include <cstdint>

// Packets in a row that make a run between two gaps.
constexpr int32_t kShortestRun = 3;

// A sync byte at `at` followed by a header that a transport packet can have:
// no transport_error_indicator, and an adaptation_field_control other than
// the reserved 00 (ISO/IEC 13818-1, 2.4.3.3). Header bytes beyond `length`
// are not held against it.
bool HeaderOfAPacket(const uint8_t* window, int32_t length, int32_t at);

// Sync bytes at at, at + stride, at + 2 * stride, ... in a row inside
// window[0 .. length - 1]; 0 when window[at] is not one.
int32_t SyncBytesInRow(const uint8_t* window, int32_t length, int32_t stride, int32_t at);

// The packet start that a resynchronisation takes in `window` (`length`
// bytes read from a bad block's first byte on, of which the file delivered
// the first `delivered`; the rest is zero): the run of CountSyncRun with at
// least 3 followers, as ever; failing that, the first run between gaps: at
// least kShortestRun packets ended by a byte of the file that is not a sync
// byte, or, where the file ends inside the window, at least two whole packets
// that reach its end, or one with a packet's header behind a gap shorter than
// a packet that ends the file exactly. -1 when none.
int32_t FindResyncStart(const uint8_t* window, int32_t length, int32_t delivered, int32_t stride);

// Bytes to read below a packet start for FindPacketBeforeGap.
inline int32_t BytesBelowGap(int32_t stride) { return (kShortestRun + 1) * stride; }

// `window` holds the BytesBelowGap(stride) bytes just below a packet start
// whose predecessor does not begin one stride below it: the offset in the
// window of that predecessor across a gap shorter than a packet, the last
// packet of a run of kShortestRun, nearest the start first; -1 when none.
int32_t FindPacketBeforeGap(const uint8_t* window, int32_t stride);

