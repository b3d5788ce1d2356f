// Where a time seek guided by a video stream lands once its search has
// settled: on the last key frame of the stream at or before the target, so
// that a decoder given the packets from there on can start at once.
#pragma once

#include <cstdint>

#include "demux/key_frame.h"
#include "demux/packet_cursor.h"

// The settled search: the packet `index` of `pid` begins a PES whose decode
// time (raw, 100 ns) is `decodeTime`, `ahead` (0 .. 0.5 s) before the target.
// The walk keeps to the packets from the cursor's first one on, `packets` of
// them (-1: up to the end of the file): one recording of a joined file.
struct SettledSeek {
  int32_t pid;
  int64_t index;
  int64_t decodeTime;
  int64_t ahead;
  int64_t packets;
};

struct KeyFrameLanding {
  int64_t index;      // of the packet that begins the key frame's PES
  int64_t timestamp;  // its DTS, or its PTS where it carries none: what the read path delivers
  KeyFrameKind kind;
};

// Bounds of the walk back from the target: 20 s of the stream, 32 MB of the file.
constexpr int64_t kKeyFrameReachUnits = 200000000;
constexpr int64_t kKeyFrameReachBytes = int64_t{32} << 20;

// The last key frame of the stream at or before the target, from the settled
// packet forward to the target and back from there, within the bounds;
// false when there is none. Indexes count from the cursor's first packet;
// the result's timestamp is raw. The file position is left anywhere.
bool FindKeyFrameLanding(const PacketCursor& cursor, KeyFrameSyntax syntax, const SettledSeek& settled,
                         KeyFrameLanding* landing);

// The key frame that the PES beginning at packet `index` of `pid` opens, or
// kNone: its payload is read from that packet on, through the PID's
// following packets as far as the first slice of the picture lies.
KeyFrameKind KeyFrameAt(const PacketCursor& cursor, int64_t index, int32_t pid, KeyFrameSyntax syntax);
