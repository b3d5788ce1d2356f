// Seeking by packet index, or by time in one stream's clock: a proportional
// guess (file size against duration) refined by probing the stream's raw DTS
// at the guessed places, with a packet rate measured between the last two probes.
#include "demux/seek.h"

#include <algorithm>
#include <cmath>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "abi/read_mode_zero.h"
#include "demux/join_anchor.h"
#include "demux/key_frame_landing.h"
#include "demux/scan_for_timestamp.h"
#include "demux/segment_map.h"
#include "demux/ts_demuxer.h"
#include "packet/clock.h"

namespace {

constexpr int32_t kFirstTimestampScan = 10000;  // packets searched for the stream's first DTS
constexpr int32_t kProbeScan = 5000;            // packets searched by each probe
constexpr int32_t kPesHeadersLookedAt = 8;      // of a video PID, for a DTS
constexpr int32_t kMaxPasses = 20;
constexpr int64_t kSettleWindow = 5000000;  // a probe settles at most 0.5 s before the target

// A probe's timestamp on the stream's own time line: the clock's low 32 bits
// wrap every 13.25 hours, so a timestamp far below the stream's first one
// (more than half the wrap) lies beyond the crossing.
int64_t AfterFirst(int64_t timestamp, int64_t first) {
  return first - timestamp > kClockWrap / 2 ? timestamp + kClockWrap : timestamp;
}

// Floating point to integer: add 0.5 and truncate toward zero. False when the
// value is not finite or the result does not fit; a seek gives up then.
bool TryRoundToInt64(double value, int64_t* out) {
  const double rounded = value + 0.5;
  if (!std::isfinite(rounded) || rounded <= -9223372036854775809.0 || rounded >= 9223372036854775808.0) return false;
  *out = static_cast<int64_t>(rounded);
  return true;
}

bool TryRoundToInt32(double value, int32_t* out) {
  const double rounded = value + 0.5;
  if (!std::isfinite(rounded) || rounded <= -2147483649.0 || rounded >= 2147483648.0) return false;
  *out = static_cast<int32_t>(rounded);
  return true;
}

bool TryTruncateToInt64(double value, int64_t* out) {
  if (!std::isfinite(value) || value <= -9223372036854775809.0 || value >= 9223372036854775808.0) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

// Places the file at packet `index` of `cursor` and sets the packet counter
// from the position that the host's tell then reports (the seek's own result
// is not consulted). False when the index has no byte offset.
bool PlaceAt(TsDemuxer& demuxer, const PacketCursor& cursor, int64_t index) {
  int64_t offset = 0;
  if (!ByteOffsetOf(cursor, index, &offset)) return false;
  const IoCallbacks& io = *demuxer.io;
  io.seek(io.handle, offset, kSeekSet);
  int64_t fromStart = 0;
  if (__builtin_sub_overflow(io.tell(io.handle), static_cast<int64_t>(demuxer.startOffset), &fromStart)) return false;
  demuxer.packetCounter = fromStart / demuxer.packetSize;
  return true;
}

int32_t MediaKindOf(const MediaFileDesc* description, int32_t pid) {
  if (pid < 0 || pid > 0xFFFF) return kMediaOther;
  return MediaKindOfPid(description, static_cast<uint16_t>(pid));
}

// Where a time seek starts: the file's packets against its duration.
struct Proportion {
  int64_t initialGuess = 0;  // the packet index that the requested time gets by proportion
  int32_t rate = 0;          // packets per second over the whole file
  int64_t packetTotal = 0;   // whole packets in the file
};

// False without a positive duration or a whole packet: nothing to scale by.
bool ScaleByDuration(const TsDemuxer& demuxer, int64_t position, Proportion* proportion) {
  const IoCallbacks& io = *demuxer.io;
  const double duration = demuxer.description->duration;
  if (!(duration > 0.0)) return false;
  const int64_t fileSize = io.getSize(io.handle);
  int64_t payloadBytes = 0;
  if (__builtin_sub_overflow(fileSize, static_cast<int64_t>(demuxer.startOffset), &payloadBytes)) return false;
  const int64_t packetTotal = payloadBytes / demuxer.packetSize;
  if (packetTotal <= 0) return false;
  proportion->packetTotal = packetTotal;

  int64_t durationUnits = 0;
  return TryRoundToInt64(duration * kUnitsPerSecond, &durationUnits) &&
         TryTruncateToInt64(
             static_cast<double>(packetTotal) / static_cast<double>(durationUnits) * static_cast<double>(position),
             &proportion->initialGuess) &&
         TryRoundToInt32(static_cast<double>(packetTotal) / duration, &proportion->rate);
}

// The stream's first timestamp, within the first packets, and its packet.
struct StreamStart {
  int64_t timestamp = -1;
  int64_t index = 0;
};

// Whether the video PID's PES headers carry a PTS alone, from its first
// ones (within the first-timestamp scan's reach): a stream with B-frames
// shows a DTS on its first I- or P-frame. Learnt at the PID's first time
// seek and kept, so that no later seek hunts through the file for a DTS.
bool CarriesPtsAlone(TsDemuxer& demuxer, const PacketCursor& cursor, int32_t pid) {
  const auto known = demuxer.videoPtsAlone.find(pid);
  if (known != demuxer.videoPtsAlone.end()) return known->second;
  const TimestampScan anyTimestamp{pid, kMediaVideo, true};
  const TimestampScan decodeTimestamp{pid, kMediaVideo};
  bool sawPts = false;
  int64_t index = 0;
  for (int32_t header = 0; header < kPesHeadersLookedAt && index < kFirstTimestampScan; ++header) {
    int64_t at = index;
    const int32_t reach = static_cast<int32_t>(kFirstTimestampScan - index);
    if (ScanForTimestamp(cursor, anyTimestamp, &at, reach, ScanDirection::kForward) == -1) break;
    int64_t same = at;
    if (ScanForTimestamp(cursor, decodeTimestamp, &same, 1, ScanDirection::kForward) != -1)
      return demuxer.videoPtsAlone[pid] = false;
    sawPts = true;
    index = at + 1;
  }
  // No timestamp at all is no answer: a file that grows may show one later.
  if (sawPts) demuxer.videoPtsAlone[pid] = true;
  return sawPts;
}

// False when the stream shows no timestamp there. Video whose headers carry
// a PTS alone (no B-frames) is sought by its PTS, its decode time (ISO/IEC
// 13818-1, 2.4.3.7); `scan` then says so. Video with B-frames keeps to the
// DTS of its I- and P-frames.
bool FindStreamStart(TsDemuxer& demuxer, const PacketCursor& cursor, TimestampScan& scan, StreamStart* start) {
  scan.ptsAsDecodeTime = scan.mediaKind == kMediaVideo && CarriesPtsAlone(demuxer, cursor, scan.pid);
  start->timestamp = ScanForTimestamp(cursor, scan, &start->index, kFirstTimestampScan, ScanDirection::kForward);
  return start->timestamp != -1;
}

// The refinement's state from one probe to the next.
struct Refinement {
  int64_t guess;
  int64_t previousGuess;
  int64_t previousTimestamp;
  int32_t rate;
};

// Where a time seek searches, and on which timeline it compares: the whole
// file on the stream's own clock; or, in a joined file, the segment that
// holds the target, its packets counted from the segment's first one, on the
// timeline that a read from the first packet delivers.
struct SeekWindow {
  PacketCursor cursor;                    // the window's packet 0 at cursor.startOffset
  int64_t packets = -1;                   // packets in the window; -1: up to the end of the file
  const ClockSegment* segment = nullptr;  // a joined file's segment, or none
  int64_t first = 0;                      // the stream's first timestamp

  // A probe's raw timestamp on the window's timeline.
  int64_t OnTimeline(int64_t raw) const { return segment ? segment->DeliveredOf(raw) : AfterFirst(raw, first); }
  // What a settled seek gives: the timestamp as the read path delivers it next.
  int64_t Result(int64_t raw) const { return segment ? segment->DeliveredOf(raw) : raw; }
};

// A joined file: the segment whose delivered span holds the target, and a
// proportional guess and a rate inside its bytes. False when the segment
// holds no whole packet or the rate leaves its range.
bool EnterSegment(ProgramTimeline& timeline, int64_t target, int64_t fileSize, SeekWindow& window,
                  Proportion& proportion, Refinement& r) {
  // The target's segment and the one after it placed by their anchors, the
  // ones before them too: their starts bound the target.
  size_t at = SegmentAtDelivered(timeline, target);
  for (;;) {
    AnchorSegmentsThrough(timeline, at + 1, window.cursor);
    const size_t settled = SegmentAtDelivered(timeline, target);
    const bool bounded = settled <= at;
    at = settled;
    if (bounded) break;
  }
  const ClockSegment& segment = timeline.segments[at];
  const int64_t end = at + 1 < timeline.segments.size() ? timeline.segments[at + 1].firstByte : fileSize;
  window.segment = &segment;
  window.cursor.startOffset = segment.firstByte;
  window.packets = (end - segment.firstByte) / window.cursor.packetSize;
  if (window.packets <= 0) return false;
  const double span = static_cast<double>(segment.DeliveredEnd() - segment.deliveredStart);
  const double into = static_cast<double>(target - segment.deliveredStart);
  const double share = span > 0.0 ? std::min(std::max(into / span, 0.0), 1.0) : 0.0;
  proportion.initialGuess =
      std::min(static_cast<int64_t>(static_cast<double>(window.packets) * share), window.packets - 1);
  const double seconds = span > 0.0 ? span / kUnitsPerSecond : 1.0;
  if (!TryRoundToInt32(static_cast<double>(window.packets) / seconds, &proportion.rate)) return false;
  r = Refinement{proportion.initialGuess, 0, segment.deliveredStart, proportion.rate};
  return true;
}

// The timestamp nearest the guess, in *found (-1 when none within reach),
// with the guess moved to its packet, inside the window. False when the
// guess has no byte offset.
bool ProbeNear(const SeekWindow& window, const TimestampScan& scan, int64_t packetTotal, int64_t& guess,
               int64_t* found) {
  const PacketCursor& cursor = window.cursor;
  // A correction can overshoot the start of the file (half a second back
  // from a target near the first timestamp); the probe then starts at the
  // first packet, where it finds the first timestamp again. Past the end
  // it starts at the last packet, and looks back from there.
  if (guess < 0) guess = 0;
  const int64_t last = (window.packets > 0 ? window.packets : packetTotal) - 1;
  if (guess > last) guess = last;
  int64_t probeOffset = 0;
  if (!ByteOffsetOf(cursor, guess, &probeOffset)) return false;
  const int32_t reach =
      window.packets > 0 ? static_cast<int32_t>(std::min<int64_t>(kProbeScan, window.packets - guess)) : kProbeScan;
  *found = ScanForTimestamp(cursor, scan, &guess, reach, ScanDirection::kForward);
  // Nothing ahead, as behind the stream's last timestamp near the end of the
  // file: the nearest timestamp before the guess answers the probe, or a
  // correction forward would land in the same empty stretch again.
  if (*found == -1) {
    int64_t behind = guess - 1;
    *found = ScanForTimestamp(cursor, scan, &behind, kProbeScan, ScanDirection::kBackward);
    if (*found != -1) guess = behind;
  }
  return true;
}

// The next guess from a probe that found `found`, `difference` before the
// target: packets per second measured between the last two probes, and the
// step to the target at that rate. False when a figure leaves its range.
bool AimAtTarget(Refinement& r, int64_t found, int64_t difference) {
  // Two probes that ended on the same timestamp measure nothing: the rate
  // stays as it was.
  if (found != r.previousTimestamp) {
    const double seconds = static_cast<double>(found - r.previousTimestamp) / kUnitsPerSecond;
    if (!TryRoundToInt32(static_cast<double>(r.guess - r.previousGuess) / seconds, &r.rate)) return false;
  }
  // Landing just after the target would settle nowhere: aim half a second earlier.
  if (difference < 0 && difference > -kSettleWindow) difference = -kSettleWindow;
  r.previousGuess = r.guess;
  r.previousTimestamp = found;
  int32_t step = 0;
  return TryRoundToInt32(static_cast<double>(difference) / kUnitsPerSecond * r.rate, &step) &&
         !__builtin_add_overflow(r.guess, static_cast<int64_t>(step), &r.guess);
}

// The settled seek of a video stream moves to the last key frame at or
// before the target, inside the seek's window. False when the stream's
// pictures are not looked into, or when no key frame lies within the reach;
// the latter is logged, the times in seconds after the stream's first
// timestamp.
bool LandOnKeyFrame(const TsDemuxer& demuxer, const SeekWindow& window, const SettledSeek& settled, int64_t position,
                    int64_t landedAfterFirst, KeyFrameLanding* landing) {
  const StreamDesc* stream = FindStreamByPid(demuxer.description, static_cast<uint16_t>(settled.pid));
  const KeyFrameSyntax syntax = stream ? KeyFrameSyntaxOf(stream->codecCode) : KeyFrameSyntax::kNone;
  if (syntax == KeyFrameSyntax::kNone) return false;
  if (FindKeyFrameLanding(window.cursor, syntax, settled, landing)) return true;
  LogFormat(TS_LOG_TEXT("***seek to %.02f sec: no key frame within 20 sec or 32 MB before it, landed at %.02f sec"),
            static_cast<double>(position) / kUnitsPerSecond, static_cast<double>(landedAfterFirst) / kUnitsPerSecond);
  return false;
}

// The time mode: a proportional guess refined by probing the stream's
// timestamps, for at most kMaxPasses probes. The target lies on the timeline
// that a read from the first packet delivers: in a joined file its segment
// is found first, and the probes search that segment's bytes by its raw
// clock. -1 on failure; the caller has reset the read path and set the read
// mode, and restores the mode.
int64_t SeekByTime(TsDemuxer& demuxer, int64_t position, int32_t pid) {
  const IoCallbacks& io = *demuxer.io;
  if (!io.getSize || !io.read) return -1;
  Proportion proportion;
  if (!ScaleByDuration(demuxer, position, &proportion)) return -1;

  const PacketCursor cursor = CursorOf(demuxer);
  TimestampScan scan{pid, MediaKindOf(demuxer.description, pid)};
  StreamStart start;
  if (!FindStreamStart(demuxer, cursor, scan, &start)) return -1;
  int64_t target = 0;
  if (__builtin_add_overflow(start.timestamp, position, &target)) return -1;

  SeekWindow window{cursor, -1, nullptr, start.timestamp};
  Refinement r{proportion.initialGuess, start.index, start.timestamp, proportion.rate};
  ProgramTimeline* timeline = demuxer.segments.JoinedTimelineOf(pid);
  if (timeline && !EnterSegment(*timeline, target, io.getSize(io.handle), window, proportion, r)) return -1;
  for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
    int64_t raw = -1;
    if (!ProbeNear(window, scan, proportion.packetTotal, r.guess, &raw)) return -1;
    // Nothing within reach: step back by one second's worth of packets.
    if (raw == -1) {
      if (__builtin_sub_overflow(r.guess, static_cast<int64_t>(r.rate), &r.guess)) return -1;
      continue;
    }
    const int64_t found = window.OnTimeline(raw);
    int64_t difference = 0;
    if (__builtin_sub_overflow(target, found, &difference)) return -1;
    if (difference >= 0 && difference <= kSettleWindow) {
      // A video stream lands on its key frame; the timestamp, as the read
      // path delivers it from here.
      KeyFrameLanding landing{};
      if (scan.mediaKind == kMediaVideo &&
          LandOnKeyFrame(demuxer, window, {pid, r.guess, raw, difference, window.packets}, position,
                         found - start.timestamp, &landing))
        return PlaceAt(demuxer, window.cursor, landing.index) ? window.Result(landing.timestamp) : -1;
      return PlaceAt(demuxer, window.cursor, r.guess) ? window.Result(raw) : -1;
    }
    if (!AimAtTarget(r, found, difference)) return -1;
  }

  // No convergence: the proportional guess stands, and the requested time is the answer.
  return PlaceAt(demuxer, window.cursor, proportion.initialGuess) ? position : -1;
}

}  // namespace

int64_t SeekStream(TsDemuxer& demuxer, int64_t position, int32_t flags, int32_t pid) {
  if (!demuxer.io || !demuxer.description || demuxer.seekAllowed == 0) return -1;
  const IoCallbacks& io = *demuxer.io;
  if (!io.seek || !io.tell || demuxer.packetSize <= 0) return -1;

  // Every seek starts the read path afresh.
  ResetReading(demuxer);

  const ReadModeZero readMode(&io);
  if (flags & kSeekByPacketIndex) return PlaceAt(demuxer, CursorOf(demuxer), position) ? demuxer.packetCounter : -1;
  if (flags == 0 || (flags & kSeekByTime)) return SeekByTime(demuxer, position, pid);
  return -1;
}
