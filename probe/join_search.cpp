// The search for joins. The program's timestamps (of any of its streams,
// which keep within a second of each other) are read at the start and at
// the end of the file; when their span disagrees with the byte-rate
// estimate, readings are taken across the file, and every stretch between
// two readings whose clock step does not fit its bytes is halved until it is
// short enough to be read whole, where the jump is found packet by packet. A
// jump counts only when the timestamp after it goes on from it: a damaged
// timestamp is no join. At each join the reference stream (the program's
// first audio stream, else its first video stream) gives the three
// timestamps that the read path corrects a jump with (Q and P before it, N
// after it), so that the segments' delivered times are those of a read from
// the first packet. The search takes them when they lie near the join; where
// the reference stream's PES lie further apart, they are left to the first
// read or seek that needs the segment (demux/join_anchor.h), and the
// description places the segment by the program's timestamps around the join.
#include "probe/join_search.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "demux/join_anchor.h"
#include "demux/packet_walk.h"
#include "demux/pes_header_parser.h"
#include "packet/clock.h"
#include "packet/transport_packet.h"

namespace {

constexpr int32_t kFirstReadings = 4;                 // stretches of the readings across the file
constexpr int64_t kReadWholeBytes = 64 * 1024;        // a stretch this short is read packet by packet
constexpr int64_t kReadingReach = 1024 * 1024;        // bytes a reading searches for a timestamp
constexpr int64_t kEndWindowFirst = 64 * 1024;        // the last reading: from this far before the end,
constexpr int64_t kEndWindowLast = 4 * 1024 * 1024;   // widened up to this
constexpr int64_t kLookBehindFirst = 64 * 1024;       // the program's timestamp before a stretch: up to this far back,
constexpr int64_t kLookBehindStep = 16 * 1024;        // read back in stretches of this
constexpr int64_t kAnchorReach = 64 * 1024;           // the reference timestamps: this far from the join
constexpr int64_t kRateBytes = 256 * 1024;            // the byte rate without an estimate: over at most
constexpr int64_t kRateUnits = 10000000;              // this many bytes, or 1 s of the clock
constexpr size_t kMaxSegments = 64;
constexpr int64_t kByteBudget = 64 * 1024 * 1024;  // read by the search at most: about 1 MB a segment
constexpr double kAgreementShare = 0.1;            // a span within a tenth of the estimate,
constexpr double kAgreementSeconds = 3.0;          // or within 3 s of it, agrees

struct Reading {
  int64_t position = -1;  // file offset of the packet
  int64_t raw = -1;       // its decode time, raw, 100 ns
  // Where the walk that found it began: the packets from there to it carry
  // no timestamp of the program.
  int64_t walkedFrom = -1;
  // Its clock goes on from a reading before it: it is no damaged timestamp.
  bool onSeries = false;
  bool Found() const { return position >= 0; }
  int64_t Unread() const { return walkedFrom >= 0 ? walkedFrom : position; }
};

struct Join {
  int64_t boundary = 0;  // file offset of the first packet on the new clock
  int64_t before = 0;    // the program's last decode time before it, raw
  int64_t after = 0;     // and its first after it
  JoinAnchor anchor;     // the reference stream's timestamps around it
  Anchoring anchoring = Anchoring::kPending;
};

class ProgramSearch {
 public:
  ProgramSearch(const IoCallbacks& io, int32_t packetSize, int64_t startOffset, int64_t fileSize,
                const ProgramDesc& program)
      : io_(io), packetSize_(packetSize), startOffset_(startOffset), fileSize_(fileSize) {
    const StreamDesc& reference = program.audioCount > 0 ? program.audioStreams[0] : program.videoStreams[0];
    reference_.pid = reference.pid;
    reference_.mediaKind = reference.mediaKind;
    for (int32_t v = 0; v < program.videoCount; ++v) pids_.push_back({program.videoStreams[v].pid, kMediaVideo});
    for (int32_t a = 0; a < program.audioCount; ++a) pids_.push_back({program.audioStreams[a].pid, kMediaAudio});
  }

  const ReferenceStream& Reference() const { return reference_; }
  std::vector<int32_t> Pids() const {
    std::vector<int32_t> pids;
    for (const PidKind& p : pids_) pids.push_back(p.pid);
    return pids;
  }
  bool Capped() const { return capped_; }

  // Joins in file order, from the readings at both ends and the estimate.
  // `first` lies on the clock that the first-timestamp scan confirmed.
  std::vector<Join> Search(const Reading& first, const Reading& last, double estimate) {
    std::vector<Reading> readings{first};
    readings[0].onSeries = true;
    const int64_t span = last.position - first.position;
    for (int32_t i = 1; i < kFirstReadings; ++i) {
      const Reading r = ReadingFrom(first.position + span / kFirstReadings * i, last.position);
      if (r.Found() && r.position > readings.back().position) readings.push_back(r);
    }
    readings.push_back(last);

    unitsPerByte_ = estimate * kUnitsPerSecond / static_cast<double>(fileSize_ - startOffset_);
    if (!(unitsPerByte_ > 0.0)) return {};
    for (size_t i = 1; i < readings.size(); ++i) readings[i].onSeries = !Misfits(readings[i - 1], readings[i]);
    for (size_t i = 1; i < readings.size() && !capped_; ++i) Descend(readings[i - 1], readings[i]);
    return joins_;
  }

  // The first timestamp of the program at or after `position` (before `end`
  // when that is not -1).
  Reading ReadingFrom(int64_t position, int64_t end) {
    const int64_t from = Aligned(position);
    Walk walk(*this, from);
    while (walk.Next()) {
      if ((end >= 0 && walk.Position() > end) || walk.Position() - position > kReadingReach) break;
      const int64_t raw = ProgramTime(walk);
      if (raw != -1) return Reading{walk.Position(), raw, from};
    }
    return {};
  }

  // The program's last timestamp in the file.
  Reading LastReading() {
    for (int64_t window = kEndWindowFirst;; window *= 4) {
      const int64_t from = std::max(startOffset_, fileSize_ - window);
      Reading last;
      Walk walk(*this, Aligned(from));
      while (walk.Next()) {
        const int64_t raw = ProgramTime(walk);
        if (raw != -1) last = Reading{walk.Position(), raw};
      }
      if (last.Found() || from == startOffset_ || window >= kEndWindowLast) return last;
    }
  }

  // The playing time that the byte rate just after `from` gives the file, in
  // seconds; 0.0 when it gives none.
  double PlayingTimeFrom(const Reading& from) {
    Reading latest = from;
    Walk walk(*this, from.position + packetSize_, from.position + kRateBytes);
    while (walk.Next() && WrappedDifference(latest.raw, from.raw) < kRateUnits) {
      const int64_t raw = ProgramTime(walk);
      if (raw == -1) continue;
      if (!OnOneClock(raw, from.raw)) break;
      if (WrappedDifference(raw, latest.raw) > 0) latest = Reading{walk.Position(), raw};
    }
    const int64_t units = WrappedDifference(latest.raw, from.raw);
    if (units <= 0 || latest.position <= from.position) return 0.0;
    const double unitsPerByte = static_cast<double>(units) / static_cast<double>(latest.position - from.position);
    return unitsPerByte * static_cast<double>(fileSize_ - startOffset_) / kUnitsPerSecond;
  }

  // Whether the reference stream keys on its DTS (video with B-frames, whose
  // B-frame headers carry a PTS alone) or on every PTS, as the read path's
  // track of it does: by its first timestamped packet.
  void KeyOnFirstPacket() {
    if (reference_.mediaKind != kMediaVideo) return;
    Walk walk(*this, startOffset_);
    for (int64_t seen = 0; walk.Next() && seen < kReadingReach; seen += packetSize_) {
      if (PacketPid(walk.Packet()) != reference_.pid) continue;
      const PacketTimes times = TimesOfPacket(walk.Packet(), packetSize_, reference_.mediaKind);
      if (times.pts == -1 && times.dts == -1) continue;
      reference_.dtsOnly = times.dts != -1;
      return;
    }
  }

 private:
  struct PidKind {
    int32_t pid;
    int32_t kind;
  };

  // A walk over the file whose bytes count against the search's budget;
  // past the budget the search is capped.
  class Walk : public PacketWalk {
   public:
    Walk(ProgramSearch& search, int64_t position, int64_t end = -1)
        : PacketWalk(search.io_, search.packetSize_, position, end), search_(search), from_(position) {}
    ~Walk() { search_.Spend(After() - from_); }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    ProgramSearch& search_;
    int64_t from_;
  };

  void Spend(int64_t bytes) {
    spent_ += bytes;
    if (spent_ > kByteBudget) capped_ = true;
  }

  int64_t Aligned(int64_t position) const {
    if (position <= startOffset_) return startOffset_;
    return startOffset_ + (position - startOffset_) / packetSize_ * packetSize_;
  }

  // The decode time of any stream of the program in the walk's packet, or -1.
  int64_t ProgramTime(const PacketWalk& walk) const {
    const uint16_t pid = PacketPid(walk.Packet());
    for (const PidKind& p : pids_)
      if (p.pid == pid) return TimesOfPacket(walk.Packet(), packetSize_, p.kind).DecodeTime();
    return -1;
  }

  // Whether the clock step from a to b does not fit the bytes between them.
  bool Misfits(const Reading& a, const Reading& b) const {
    const int64_t step = WrappedDifference(b.raw, a.raw);
    const double expected = static_cast<double>(b.position - a.position) * unitsPerByte_;
    if (step < -kDiscontinuityThreshold) return true;
    const double tolerance = std::max(static_cast<double>(kDiscontinuityThreshold), expected / 2.0);
    return std::fabs(static_cast<double>(step) - expected) > tolerance;
  }

  // The jump lies between a and the bytes that b's walk began at: from
  // there to b the program has no timestamp.
  void Descend(const Reading& a, const Reading& b) {
    if (capped_ || !Misfits(a, b)) return;
    const int64_t unread = std::max(a.position + packetSize_, b.Unread());
    if (unread - a.position <= kReadWholeBytes) return ReadWhole(a, b);
    Reading middle = ReadingFrom(a.position + (unread - a.position) / 2, b.position);
    if (!middle.Found() || middle.position >= b.position) return ReadWhole(a, b);
    middle.onSeries = !Misfits(a, middle);
    Descend(a, middle);
    Descend(middle, b);
  }

  // The program's timestamp before `position`, from a little way back.
  Reading ReadingBefore(int64_t position) {
    Reading before;
    for (int64_t end = position; end > startOffset_ && position - end < kLookBehindFirst && !before.Found();) {
      const int64_t from = Aligned(std::max({startOffset_, end - kLookBehindStep, position - kLookBehindFirst}));
      Walk walk(*this, from, end);
      while (walk.Next() && walk.Position() < end) {
        const int64_t raw = ProgramTime(walk);
        if (raw != -1) before = Reading{walk.Position(), raw};
      }
      end = from;
    }
    return before;
  }

  // The stretch from a to b, packet by packet: where the program's clock
  // jumps, and the reference timestamps around each jump.
  // The bytes between b's walk and b hold no timestamp of the program.
  void ReadWhole(const Reading& a, const Reading& b) {
    std::vector<Reading> series;
    ReferenceRun run;
    run.from = a.position;
    {
      // Up to the packet that holds b's walk's first byte, which that walk
      // passed over when it found the packet grid again after a cut.
      const int64_t unread = std::max(a.position + packetSize_, b.Unread());
      Walk walk(*this, a.position, unread + packetSize_);
      while (walk.Next()) {
        const int64_t raw = ProgramTime(walk);
        if (raw == -1) continue;
        series.push_back(Reading{walk.Position(), raw});
        const int64_t reference = ReferenceTimeOf(walk.Packet(), packetSize_, reference_);
        if (reference != -1) run.found.push_back(ReferenceTimestamp{walk.Position(), reference});
      }
      run.to = walk.After();
    }
    if (series.empty() || series.back().position < b.position) series.push_back(Reading{b.position, b.raw});

    for (size_t i = 1; i < series.size() && !capped_; ++i) {
      if (OnOneClock(series[i].raw, series[i - 1].raw)) continue;
      const Reading next = i + 1 < series.size() ? series[i + 1] : ReadingFrom(series[i].position + packetSize_, -1);
      // The read path's test: the series goes on from the jump, or nothing
      // follows to judge by. Otherwise the timestamp was damaged.
      if (next.Found() && !OnOneClock(next.raw, series[i].raw)) {
        series.erase(series.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
        continue;
      }
      // The stretch's first timestamp, off the series before it, was the
      // damaged one; a reading that fit the one before it is not.
      if (i == 1 && !(series[0].position == a.position && a.onSeries)) {
        const Reading before = ReadingBefore(series[0].position);
        if (before.Found() && !OnOneClock(before.raw, series[0].raw)) {
          series.erase(series.begin());
          i = 0;
          continue;
        }
      }
      Join join;
      join.boundary = series[i].position;
      join.before = series[i - 1].raw;
      join.after = series[i].raw;
      const AnchorSearch near{io_, packetSize_, startOffset_, kAnchorReach, kAnchorReach, false};
      int64_t bytesRead = 0;
      const AnchorFound found =
          FindJoinAnchor(near, reference_, join.boundary, join.before, join.after, run, &join.anchor, &bytesRead);
      Spend(bytesRead);
      join.anchoring = found == AnchorFound::kFound     ? Anchoring::kAnchored
                       : found == AnchorFound::kMissing ? Anchoring::kApproximate
                                                        : Anchoring::kPending;
      const bool known =
          std::any_of(joins_.begin(), joins_.end(), [&join](const Join& j) { return j.boundary == join.boundary; });
      if (!known) joins_.push_back(join);
      if (joins_.size() + 1 > kMaxSegments) capped_ = true;
    }
  }

  const IoCallbacks& io_;
  int32_t packetSize_;
  int64_t startOffset_;
  int64_t fileSize_;
  ReferenceStream reference_;
  std::vector<PidKind> pids_;
  double unitsPerByte_ = 0.0;
  int64_t spent_ = 0;
  bool capped_ = false;
  std::vector<Join> joins_;
};

// Whether the clock span from first to last agrees with the estimate.
bool SpanAgrees(const Reading& first, const Reading& last, double estimate) {
  if (!(estimate > 0.0)) return false;
  int64_t span = (last.raw - first.raw) % kClockWrap;
  if (span < 0) span += kClockWrap;
  const double seconds = static_cast<double>(span) / kUnitsPerSecond;
  return std::fabs(seconds - estimate) <= std::max(kAgreementSeconds, kAgreementShare * estimate);
}

std::vector<ClockSegment> SegmentsOf(const std::vector<Join>& joins, const Reading& first, const Reading& last,
                                     int64_t startOffset) {
  ClockSegment start;
  start.firstByte = startOffset;
  start.rawStart = start.deliveredStart = first.raw;
  start.rawEnd = last.raw;
  std::vector<ClockSegment> segments{start};
  for (const Join& join : joins) {
    ClockSegment segment;
    segment.firstByte = join.boundary;
    segment.rawEnd = last.raw;
    segment.programBefore = join.before;
    segment.programAfter = join.after;
    segment.anchor = join.anchor;
    segment.anchoring = join.anchoring;
    segments.push_back(segment);
  }
  return segments;
}

}  // namespace

SegmentMap FindJoins(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, int32_t packetSize,
                     int64_t startOffset, int64_t fileSize, double estimate) {
  SegmentMap map;
  if (!io.read || !io.seek || packetSize < kTransportPacketSize || fileSize < startOffset + packetSize) return map;
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    if (program.videoCount == 0 && program.audioCount == 0) continue;
    ProgramSearch search(io, packetSize, startOffset, fileSize, program);
    ProgramTimeline timeline;
    timeline.pids = search.Pids();
    timeline.referencePid = search.Reference().pid;
    // The first-timestamp scan has the reference stream's first timestamp;
    // its packet is looked for only when the readings across the file are taken.
    const StreamDesc* reference = FindStreamByPid(&desc, static_cast<uint16_t>(timeline.referencePid));
    const StreamTiming* timing = reference ? timings.Of(*reference) : nullptr;
    if (!timing || !timing->hasFirst) {
      map.programs.push_back(std::move(timeline));
      continue;
    }
    search.KeyOnFirstPacket();
    Reading first{startOffset, TicksToHundredNs(timing->firstTicks)};
    const Reading last = search.LastReading();
    if (last.Found() && last.position > first.position) {
      std::vector<Join> joins;
      // The program's first timestamp on the clock that the first-timestamp
      // scan confirmed: one before it that is off that clock was damaged.
      bool located = false;
      auto locate = [&]() {
        if (located) return;
        located = true;
        const int64_t confirmed = first.raw;
        first = search.ReadingFrom(startOffset, last.position);
        while (first.Found() && !OnOneClock(first.raw, confirmed))
          first = search.ReadingFrom(first.position + packetSize, last.position);
      };
      // Without the byte-rate estimate (video whose headers carry a PTS
      // alone gives none) the rate is measured on the reference stream.
      double expected = estimate;
      if (!(expected > 0.0)) {
        locate();
        if (first.Found()) expected = search.PlayingTimeFrom(first);
      }
      if (first.Found() && !SpanAgrees(first, last, expected)) {
        locate();
        if (first.Found() && first.position < last.position) joins = search.Search(first, last, expected);
      }
      if (search.Capped()) {
        LogFormat(TS_LOG_TEXT("***clock jumps: more than %d segments or %d MB read in program %d, no joins taken"),
                  static_cast<int32_t>(kMaxSegments), static_cast<int32_t>(kByteBudget >> 20),
                  static_cast<int32_t>(program.programNumber));
        joins.clear();
      }
      timeline.segments = SegmentsOf(joins, first, last, startOffset);
      timeline.referenceKind = search.Reference().mediaKind;
      timeline.referenceDtsOnly = search.Reference().dtsOnly;
      timeline.Settle();
    }
    map.programs.push_back(std::move(timeline));
  }
  return map;
}
