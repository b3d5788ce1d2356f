// The last-timestamp scan: backward from the last packet, then in forward
// windows further down, until every stream with a first timestamp has a span.
// A span more than five times the byte-rate estimate is replaced by it; a
// last timestamp that the stream's next one met does not confirm is noise.
#include "probe/last_timestamps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "demux/pes_header_parser.h"
#include "packet/clock.h"
#include "packet/packet_runs.h"
#include "packet/transport_packet.h"
#include "probe/copy_filter.h"
#include "probe/find_sync_backward.h"
#include "probe/packet_timestamp.h"
#include "probe/timestamp_confirmation.h"

namespace {

constexpr int32_t kBackwardRunPackets = 10000;
constexpr int32_t kWindowPackets = 10000;
constexpr int32_t kLastWindow = 9;
constexpr int32_t kZeroPidPacketsEndingWindow = 100;
constexpr double kImplausibleFactor = 5.0;
constexpr int32_t kGapWindow = 1024;

// A span of 0.0 (the last timestamp equal to the first) completes nothing:
// such a stream keeps the scan going through all its windows.
bool EveryStreamHasSpan(const StreamTimings& timings) {
  return timings.Every([](const StreamTiming& t) { return t.hasSpan && t.span > 0.0; });
}

// Seconds from the first timestamp (on the first segment's clock) to the
// last one (on the last segment's), as a read from the first packet delivers them.
double DeliveredSpan(const ProgramTimeline& timeline, uint32_t firstTicks, uint32_t lastTicks) {
  const int64_t first = timeline.segments.front().DeliveredOf(TicksToHundredNs(firstTicks));
  const int64_t lastRaw = TicksToHundredNs(lastTicks);
  const int64_t last = timeline.segments[SegmentIndexOf(timeline, INT64_MAX, lastRaw)].DeliveredOf(lastRaw);
  return static_cast<double>(last - first) / kUnitsPerSecond;
}

// The span of the stream of `pid` from its first timestamp to `ticks`,
// modulo 2^32 so that a wrap of the 32-bit clock between the two costs
// nothing; in a joined file, on the delivered timeline, from the first
// segment to the last.
void RecordSpan(StreamTiming& timing, uint16_t pid, uint32_t ticks, double estimate, const SegmentMap& joins) {
  double span = static_cast<double>(static_cast<uint32_t>(ticks - timing.firstTicks)) / kClockTicksPerSecond;
  const ProgramTimeline* timeline = joins.JoinedTimelineOf(pid);
  if (timeline && DeliveredSpan(*timeline, timing.firstTicks, ticks) > 0.0)
    span = DeliveredSpan(*timeline, timing.firstTicks, ticks);
  // Without an estimate (0.0) there is nothing to compare with and the span stands.
  if (estimate > 0.0 && kImplausibleFactor * estimate < span) {
    LogFormat(TS_LOG_TEXT("***time stamp length:%.02f sec, modified time:%.02f sec"), span, estimate);
    span = estimate;
  }
  timing.hasSpan = true;
  timing.span = span;
}

// The timing of the stream of `pid` while it has a first timestamp and no
// span yet, else null.
StreamTiming* AwaitingSpan(const MediaFileDesc& desc, StreamTimings& timings, uint16_t pid) {
  const StreamDesc* stream = FindStreamByPid(&desc, pid);
  StreamTiming* timing = stream ? timings.Of(*stream) : nullptr;
  return timing && timing->hasFirst && !timing->hasSpan ? timing : nullptr;
}

// What both phases share: the file, the packet buffer, and the readings that
// every timestamp of a stream still without a span is offered to.
struct EndScan {
  const MediaFileDesc& desc;
  StreamTimings& timings;
  const IoCallbacks& io;
  uint8_t* packet;
  int32_t packetSize;
  int64_t startOffset;
  double estimate;
  const SegmentMap& joins;
  TimestampConfirmation& readings;
  CopyFilter& copies;

  int64_t WindowBytes() const { return static_cast<int64_t>(kWindowPackets) * packetSize; }

  bool ReadPacket() const { return HoldsTransportPacket(io.read(io.handle, packet, packetSize), packetSize); }

  // The packet in the buffer, read at `position`.
  void Offer(uint16_t pid, int64_t position) const {
    if (copies.IsCopy(io, packet, position)) return;
    StreamTiming* timing = AwaitingSpan(desc, timings, pid);
    if (!timing) return;
    const uint32_t ticks = PacketDecodeTimestamp(packet);
    uint32_t last = 0;
    if (ticks != kNoTimestamp && readings.Offer(pid, ticks, &last)) RecordSpan(*timing, pid, last, estimate, joins);
  }

  // The packet in the buffer, read from `cur` one stride below `prev`, lacks
  // its sync byte. In a capture with bytes between packets the packet before
  // `prev` lies across a short gap: then it is read into the buffer and its
  // offset given; otherwise `cur` as it was.
  int64_t StepAcrossGap(int64_t prev, int64_t cur) const {
    const int32_t below = BytesBelowGap(packetSize);
    if (prev - below < startOffset || below > kGapWindow) return cur;
    uint8_t window[kGapWindow];
    io.seek(io.handle, prev - below, kSeekSet);
    if (io.read(io.handle, window, below) != below) return cur;
    const int32_t at = FindPacketBeforeGap(window, packetSize);
    if (at < 0) return cur;
    const int64_t found = prev - below + at;
    io.seek(io.handle, found, kSeekSet);
    if (!ReadPacket()) return cur;
    return found;
  }

  // The packet in the buffer lacks its sync byte: the packet start found
  // below `prev`, or -1 when there is none to go on from.
  int64_t SyncBelow(int64_t prev) const {
    LogText(TS_LOG_TEXT("[Kovra] Error Block '0x47 != buf[0]'"));
    const int64_t found = FindSyncBackward(prev, packetSize, io);
    return found < 0 || found > prev ? -1 : found;
  }
};

// The first packet of the file's last segment, where the last packets' grid
// begins.
int64_t LastGridOrigin(const SegmentMap& joins, int64_t startOffset) {
  int64_t origin = startOffset;
  for (const ProgramTimeline& timeline : joins.programs)
    if (!timeline.segments.empty()) origin = std::max(origin, timeline.segments.back().firstByte);
  return origin;
}

// Where the forward windows start: the buffer holds the first packet of the
// first window, read from `cur`; `prev` is where the backward run stopped.
struct WindowStart {
  int64_t cur;
  int64_t prev;
  // The PID-0 packets that the backward run met count towards the first window.
  int32_t zeroPidCount;
};

// Backward from the last packet, one packet at a time, for 10000 packets.
// True when the forward windows are to follow.
bool RunBackwardRun(const EndScan& scan, int64_t fileSize, WindowStart& next) {
  const int64_t step = scan.packetSize;
  // The last packet is the last one whose 188 bytes the file holds: in a file
  // of 192-byte units no prefix follows it to complete its block. It lies on
  // the grid of the file's last segment, which a join cut inside a packet
  // moves off the first packet's.
  const int64_t origin = LastGridOrigin(scan.joins, scan.startOffset);
  const int64_t last = origin + (fileSize - origin - kTransportPacketSize) / step * step;

  int64_t cur = last, prev = last;
  int32_t zeroPidCount = 0;
  scan.io.seek(scan.io.handle, cur, kSeekSet);
  if (!scan.ReadPacket()) return false;

  for (int32_t backwardCount = 1;; ++backwardCount) {
    if (scan.packet[0] != kSyncByte) cur = scan.StepAcrossGap(prev, cur);
    const uint16_t pid = PacketPid(scan.packet);
    if (scan.packet[0] != kSyncByte) {
      const int64_t found = scan.SyncBelow(prev);
      // Going on from the packet just below `prev` would read the damaged
      // packet again, and again.
      if (found < 0 || found == prev) return false;
      cur = found;
    } else if (pid != 0) {
      scan.Offer(pid, cur);
      if (EveryStreamHasSpan(scan.timings)) return false;
    }

    prev = cur;
    const bool runEnds = backwardCount == kBackwardRunPackets;
    cur -= runEnds ? scan.WindowBytes() : step;
    // Below the first packet there is nothing more to read. A window that
    // would start there is not moved up to it either: from the first packet
    // on, a stream's first timestamp would be its own first one, a span of 0.
    if (cur < scan.startOffset) return false;
    scan.io.seek(scan.io.handle, cur, kSeekSet);
    if (pid == 0) ++zeroPidCount;
    if (!scan.ReadPacket()) return false;
    if (runEnds) {
      next = WindowStart{cur, prev, zeroPidCount};
      return true;
    }
  }
}

// Forward windows of 10000 packets, each starting 10000 packets below the
// last one's start, up to the ninth. A window ends early after 100 packets of
// PID 0, or at a packet without its sync byte.
void RunForwardWindows(const EndScan& scan, WindowStart start) {
  const int64_t windowBytes = scan.WindowBytes();
  int64_t cur = start.cur, prev = start.prev;
  int32_t zeroPidCount = start.zeroPidCount;
  int32_t window = 1, windowCount = 0;

  for (;;) {
    const uint16_t pid = PacketPid(scan.packet);
    bool windowDamaged = false;
    if (scan.packet[0] != kSyncByte) {
      const int64_t found = scan.SyncBelow(prev);
      if (found < 0) return;
      // Reading on from where the search left the file would be out of step,
      // every read another search: the window ends here instead, and the next
      // one starts 10000 packets below the packet found.
      cur = found;
      windowDamaged = true;
    } else if (pid != 0) {
      scan.Offer(pid, cur + static_cast<int64_t>(windowCount) * scan.packetSize);
      if (windowCount == kWindowPackets - 1 && EveryStreamHasSpan(scan.timings)) return;
    }

    ++windowCount;
    if (zeroPidCount >= kZeroPidPacketsEndingWindow || windowCount >= kWindowPackets || windowDamaged) {
      std::printf("forward = %d %d bytes\r\n", window, static_cast<int32_t>(window * windowBytes));
      std::fflush(stdout);
      prev = cur;
      ++window;
      cur -= windowBytes;
      windowCount = 0;
      zeroPidCount = 0;
      if (window <= kLastWindow && cur < scan.startOffset) return;
      scan.io.seek(scan.io.handle, cur, kSeekSet);
    }
    if (window > kLastWindow) return;
    if (pid == 0) ++zeroPidCount;
    if (!scan.ReadPacket()) return;
  }
}

}  // namespace

void ScanLastTimestamps(const MediaFileDesc& desc, StreamTimings& timings, const IoCallbacks& io, uint8_t* packet,
                        int32_t packetSize, int64_t startOffset, int64_t fileSize, double estimate,
                        const SegmentMap& joins) {
  if (packetSize < kTransportPacketSize || startOffset < 0 || fileSize < startOffset ||
      fileSize - startOffset < kTransportPacketSize)
    return;
  TimestampConfirmation readings;
  CopyFilter copies;
  const EndScan scan{desc, timings, io, packet, packetSize, startOffset, estimate, joins, readings, copies};
  WindowStart windows{};
  if (RunBackwardRun(scan, fileSize, windows)) RunForwardWindows(scan, windows);
  // A stream whose readings never agreed takes its span from the first one.
  readings.TakeUnconfirmed([&desc, &timings, estimate, &joins](uint16_t pid, uint32_t ticks) {
    if (StreamTiming* timing = AwaitingSpan(desc, timings, pid)) RecordSpan(*timing, pid, ticks, estimate, joins);
  });
}
