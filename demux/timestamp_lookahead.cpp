// Telling one damaged timestamp from a discontinuity: at a jump the PID's
// next decode times are looked up in the file. A reception error damages a
// single PES header, and the series goes on behind it as before; after a
// splice the series goes on from the new value.
#include "demux/kept_file_position.h"
#include "demux/scan_for_timestamp.h"
#include "demux/timestamp_track.h"
#include "packet/clock.h"

namespace {

// Packets searched for each next decode time of the PID: the next PES start of
// a PID lies far fewer packets on, even behind a big I-frame of a
// multiplex's video.
constexpr int32_t kLookAheadPackets = 100000;

enum class Series { kBefore, kAfter, kNeither };

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

// Which series a later decode time goes on: the one before the jump, the one
// from the jump's value on, or neither (within the threshold, the nearer).
Series SeriesOf(int64_t value, int64_t before, int64_t after) {
  const int64_t toBefore = Magnitude(WrappedDifference(value, before));
  const int64_t toAfter = Magnitude(WrappedDifference(value, after));
  if (toBefore <= kDiscontinuityThreshold && toBefore < toAfter) return Series::kBefore;
  if (toAfter <= kDiscontinuityThreshold) return Series::kAfter;
  return Series::kNeither;
}

}  // namespace

bool JumpIsDamage(const PacketCursor& cursor, int32_t pid, int32_t mediaKind, const TimestampTrack& track,
                  int64_t decodeTime) {
  if (!CanLookAround(cursor)) return false;
  const IoCallbacks& io = *cursor.io;
  const KeptFilePosition kept(io);
  // Byte positions, so that past a cut inside a packet the scans stay on the
  // packets really there.
  int64_t at = kept.position();
  if (at < cursor.startOffset) return false;
  // The scan passes over short reads one by one: it stops at the end of the
  // file instead, where the host tells the file's size.
  const int64_t fileSize = io.getSize ? io.getSize(io.handle) : -1;
  const TimestampScan scan{pid, mediaKind, track.decodeTimeFromPts};

  // The next decode time, or -1; `at` moves behind its packet.
  auto next = [&]() -> int64_t {
    int64_t count = kLookAheadPackets;
    if (fileSize >= 0 && (fileSize - at) / cursor.packetSize + 1 < count)
      count = (fileSize - at) / cursor.packetSize + 1;
    if (count <= 0) return -1;
    const int64_t found = ScanForTimestampAt(cursor, scan, &at, static_cast<int32_t>(count), ScanDirection::kForward);
    if (found != -1) at += cursor.packetSize;
    return found;
  };

  // Nothing behind the jump to judge by: it stands, as a discontinuity.
  const int64_t first = next();
  if (first == -1) return false;
  const Series firstSeries = SeriesOf(first, track.lastDecodeTime, decodeTime);
  if (firstSeries == Series::kBefore) return true;

  const int64_t second = next();
  const Series secondSeries = second == -1 ? Series::kNeither : SeriesOf(second, track.lastDecodeTime, decodeTime);
  // The series went on from the jump, unless the packet after it was damaged
  // alike and the one after that comes back.
  if (firstSeries == Series::kAfter) return secondSeries == Series::kBefore;
  // The next value jumps again: this one belongs to no series, unless the one
  // after the next goes on from it.
  return secondSeries != Series::kAfter;
}

bool LonePacketWasDamaged(const PacketCursor& cursor, int32_t pid, int32_t mediaKind, const TimestampTrack& track,
                          int64_t decodeTime) {
  if (!CanLookAround(cursor)) return true;
  const KeptFilePosition kept(*cursor.io);
  if (kept.position() < cursor.startOffset) return true;
  // Back from the packet before the one just read: the lone packet itself,
  // then the one before it, which the reading (after a seek) passed by.
  int64_t at = kept.position() - 2 * static_cast<int64_t>(cursor.packetSize);
  const TimestampScan scan{pid, mediaKind, track.decodeTimeFromPts};
  auto previous = [&]() -> int64_t {
    if (at < cursor.startOffset) return -1;
    const int64_t found = ScanForTimestampAt(cursor, scan, &at, kLookAheadPackets, ScanDirection::kBackward);
    at -= cursor.packetSize;
    return found;
  };
  int64_t before = previous();
  if (before == track.lastDecodeTime) before = previous();
  // Nothing before it (the start of the file), or a time of neither series:
  // the lone packet is taken as the damaged one.
  return before == -1 || SeriesOf(before, track.lastDecodeTime, decodeTime) != Series::kBefore;
}
