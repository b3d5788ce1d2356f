// Where a joined file's segment takes up the delivered timeline: the
// reference stream's timestamps around the join (P and Q, its last two
// before the join on the old clock; N, its first after it on the new), looked
// up in the file. The probe looks near the join; the rest are looked up when
// a read or a seek first needs the segment, by the same rule, so that a
// read from the first packet and a read after a seek place it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "abi/host_records.h"
#include "demux/packet_cursor.h"
#include "demux/segment_map.h"

struct ReferenceStream {
  int32_t pid = 0;
  int32_t mediaKind = 0;
  bool dtsOnly = false;  // video keyed on its DTS: a header's lone PTS (a B-frame's) is no decode time
};

struct ReferenceTimestamp {
  int64_t position = -1;  // file offset of the packet
  int64_t raw = -1;       // its decode time, raw, 100 ns
  bool Found() const { return position >= 0; }
};

// The reference timestamps that a walk over [from, to) met, in file order.
struct ReferenceRun {
  int64_t from = 0;
  int64_t to = 0;
  std::vector<ReferenceTimestamp> found;
};

// The reference stream's decode time in a packet, -1 when it carries none
// (or is another PID's).
int64_t ReferenceTimeOf(const uint8_t* packet, int32_t packetSize, const ReferenceStream& reference);

// Where the file is read, and how far from the join.
struct AnchorSearch {
  const IoCallbacks& io;
  int32_t packetSize;
  int64_t startOffset;  // the file's first packet
  int64_t reachBack;    // bytes read back from the join for P and Q,
  int64_t reachAhead;   // and on from it for N
  // Whether the reach is the last word: what lies beyond it counts as not
  // in the file (else the anchor is left to a later, longer look).
  bool lastWord;
};

enum class AnchorFound : uint8_t {
  kFound,
  kMissing,      // no P or no N in the file: the join keeps the program's timestamps
  kBeyondReach,  // not within the reach: to be looked up again, further
};

// The anchor of the join at byte `boundary` between the clock of `before`
// and that of `after` (decode times of the program on either side): from the
// reference timestamps that `run` met first, then from the file, the nearest
// bytes first. Q is P where P is the reference stream's first. Adds the bytes
// read to *bytesRead.
AnchorFound FindJoinAnchor(const AnchorSearch& search, const ReferenceStream& reference, int64_t boundary,
                           int64_t before, int64_t after, const ReferenceRun& run, JoinAnchor* anchor,
                           int64_t* bytesRead);

// Looks up the anchors still pending of the timeline's joins up to segment
// `through`, in file order, and settles the timeline. The file position is
// given back.
void AnchorSegmentsThrough(ProgramTimeline& timeline, size_t through, const PacketCursor& file);
