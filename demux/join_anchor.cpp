// Looking up the reference timestamps around a join.
#include "demux/join_anchor.h"

#include <algorithm>

#include "demux/kept_file_position.h"
#include "demux/pes_header_parser.h"
#include "demux/packet_walk.h"
#include "packet/clock.h"
#include "packet/transport_packet.h"

namespace {

constexpr int64_t kReadBackStep = 16 * 1024;        // the look back goes in stretches of this
constexpr int64_t kFullReachBack = 4 * 1024 * 1024;  // a read or a seek looks this far back for P and Q,
constexpr int64_t kFullReachAhead = 1024 * 1024;     // and this far on for N

class AnchorLookup {
 public:
  AnchorLookup(const AnchorSearch& search, const ReferenceStream& reference, int64_t* bytesRead)
      : search_(search), reference_(reference), bytesRead_(bytesRead) {}

  // P and Q: the last two reference timestamps before `boundary` on the
  // clock of `near`.
  AnchorFound Before(int64_t boundary, int64_t near, const ReferenceRun& run, ReferenceTimestamp& p,
                     ReferenceTimestamp& q) {
    auto take = [&](const std::vector<ReferenceTimestamp>& found) {
      for (auto r = found.rbegin(); r != found.rend() && !q.Found(); ++r)
        if (r->position < boundary && OnOneClock(r->raw, near)) (p.Found() ? q : p) = *r;
    };
    take(run.found);
    int64_t end = std::min(boundary, run.from);
    while (!q.Found() && end > search_.startOffset && boundary - end < search_.reachBack) {
      const int64_t from = Aligned(std::max(search_.startOffset, end - kReadBackStep));
      take(Walk(from, end));
      end = from;
    }
    if (q.Found()) return AnchorFound::kFound;
    // Out of reach before the file's first packet: further back may hold them.
    if (end > search_.startOffset && !search_.lastWord) return AnchorFound::kBeyondReach;
    if (!p.Found()) return AnchorFound::kMissing;
    q = p;
    return AnchorFound::kFound;
  }

  // N: the first reference timestamp at or after `boundary` on the clock of `near`.
  AnchorFound From(int64_t boundary, int64_t near, const ReferenceRun& run, ReferenceTimestamp& n) {
    for (const ReferenceTimestamp& r : run.found)
      if (r.position >= boundary && OnOneClock(r.raw, near)) {
        n = r;
        return AnchorFound::kFound;
      }
    const int64_t from = std::max(boundary, run.to);
    PacketWalk walk(search_.io, search_.packetSize, from);
    bool reachedEnd = true;
    while (walk.Next()) {
      if (walk.Position() - boundary > search_.reachAhead) {
        reachedEnd = false;
        break;
      }
      const int64_t raw = ReferenceTime(walk);
      if (raw != -1 && OnOneClock(raw, near)) {
        n = ReferenceTimestamp{walk.Position(), raw};
        break;
      }
    }
    *bytesRead_ += std::max<int64_t>(0, walk.After() - from);
    if (n.Found()) return AnchorFound::kFound;
    return reachedEnd || search_.lastWord ? AnchorFound::kMissing : AnchorFound::kBeyondReach;
  }

 private:
  int64_t Aligned(int64_t position) const {
    if (position <= search_.startOffset) return search_.startOffset;
    return search_.startOffset + (position - search_.startOffset) / search_.packetSize * search_.packetSize;
  }

  int64_t ReferenceTime(const PacketWalk& walk) const {
    return ReferenceTimeOf(walk.Packet(), search_.packetSize, reference_);
  }

  // The reference timestamps of the packets that begin in [from, end), in
  // file order. Past a cut inside a packet the grid is not the one that
  // `from` and `end` keep to: the last packet may end past `end`, and the
  // walk over the stretch after this one, finding the grid again, begins
  // after it.
  std::vector<ReferenceTimestamp> Walk(int64_t from, int64_t end) {
    std::vector<ReferenceTimestamp> found;
    PacketWalk walk(search_.io, search_.packetSize, from, end + search_.packetSize);
    while (walk.Next() && walk.Position() < end) {
      const int64_t raw = ReferenceTime(walk);
      if (raw != -1) found.push_back(ReferenceTimestamp{walk.Position(), raw});
    }
    *bytesRead_ += std::max<int64_t>(0, walk.After() - from);
    return found;
  }

  const AnchorSearch& search_;
  const ReferenceStream& reference_;
  int64_t* bytesRead_;
};

}  // namespace

int64_t ReferenceTimeOf(const uint8_t* packet, int32_t packetSize, const ReferenceStream& reference) {
  if (PacketPid(packet) != reference.pid) return -1;
  const PacketTimes times = TimesOfPacket(packet, packetSize, reference.mediaKind);
  return reference.dtsOnly ? times.dts : times.DecodeTime();
}

AnchorFound FindJoinAnchor(const AnchorSearch& search, const ReferenceStream& reference, int64_t boundary,
                           int64_t before, int64_t after, const ReferenceRun& run, JoinAnchor* anchor,
                           int64_t* bytesRead) {
  if (!ValidPacketSize(search.packetSize) || !search.io.read || !search.io.seek) return AnchorFound::kMissing;
  AnchorLookup lookup(search, reference, bytesRead);
  ReferenceTimestamp n, p, q;
  const AnchorFound ahead = lookup.From(boundary, after, run, n);
  if (ahead != AnchorFound::kFound) return ahead;
  const AnchorFound back = lookup.Before(boundary, before, run, p, q);
  if (back != AnchorFound::kFound) return back;
  *anchor = JoinAnchor{p.raw, q.raw, n.raw};
  return AnchorFound::kFound;
}

void AnchorSegmentsThrough(ProgramTimeline& timeline, size_t through, const PacketCursor& file) {
  through = std::min(through, timeline.segments.size() - 1);
  bool pending = false;
  for (size_t k = 1; k <= through; ++k) pending = pending || !timeline.segments[k].Placed();
  if (!pending || !CanLookAround(file)) return;
  const KeptFilePosition kept(*file.io);
  const AnchorSearch search{*file.io, file.packetSize, file.startOffset, kFullReachBack, kFullReachAhead, true};
  const ReferenceStream reference{timeline.referencePid, timeline.referenceKind, timeline.referenceDtsOnly};
  for (size_t k = 1; k <= through; ++k) {
    ClockSegment& segment = timeline.segments[k];
    if (segment.Placed()) continue;
    int64_t bytesRead = 0;
    const AnchorFound found = FindJoinAnchor(search, reference, segment.firstByte, segment.programBefore,
                                             segment.programAfter, ReferenceRun{segment.firstByte, segment.firstByte, {}}, &segment.anchor, &bytesRead);
    segment.anchoring = found == AnchorFound::kFound ? Anchoring::kAnchored : Anchoring::kApproximate;
  }
  timeline.Settle();
}
