// The correction for a timestamp discontinuity of one PID, worked out from
// its program's reference stream: the first audio stream, whose timestamps
// just before and just after the jump are looked up in the file.
#include <cstdint>

#include "abi/description_queries.h"
#include "abi/stream_walk.h"
#include "demux/kept_file_position.h"
#include "demux/scan_for_timestamp.h"
#include "demux/timestamp_track.h"

namespace {

constexpr int32_t kScanPackets = 1000000;

int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// The reference PID for a packet: its program's firstAudioPid, the program
// being the first whose video or audio streams hold the PID. A program
// without audio (or a PID of no program) corrects the PID from its own steps,
// so programs with separate clocks never borrow another program's audio.
int32_t ReferencePid(const MediaFileDesc* description, int32_t pid) {
  if (!description || !description->programs) return pid;
  for (int32_t p = 0; p < description->programCount; ++p) {
    const ProgramDesc& program = description->programs[p];
    const bool holds = FindStreamOf(program, [pid](const StreamDesc& stream) { return stream.pid == pid; });
    if (holds) return program.audioCount > 0 ? program.firstAudioPid : pid;
  }
  return pid;
}

struct Reference {
  const PacketCursor& cursor;
  TimestampScan scan;

  // The raw DTS of the reference PID from the packet at byte `at` on (or
  // back from it), -1 when none; `at` moves to the packet found. Positions
  // are bytes, so that past a cut inside a packet they stay on the packets
  // really there.
  int64_t Scan(int64_t& at, ScanDirection direction) const {
    if (at < cursor.startOffset) return -1;
    return ScanForTimestampAt(cursor, scan, &at, kScanPackets, direction);
  }
  int64_t Step() const { return cursor.packetSize; }
};

// 2P - Q - N: the first reference timestamp after the jump (N) moved to where
// the old time base, continued by its last step (P - Q), would have put it.
// 0 when the reference timestamps cannot be found.
int64_t CorrectionFromReference(const Reference& ref, int64_t position, int64_t dts, int64_t previousDts) {
  if (ref.cursor.packetSize <= 0 || position < ref.cursor.startOffset) return 0;
  // The packet after the current one: where the file stands.
  int64_t at = position;

  // N: the first reference timestamp in the new time base.
  int64_t n = -1;
  int64_t nAt = at;
  for (;;) {
    nAt = at;
    n = ref.Scan(nAt, ScanDirection::kForward);
    if (n == -1) return 0;
    if (Distance(n, dts) <= kReferenceTolerance) break;
    at = nAt + ref.Step();
  }

  // P: the last reference timestamp in the old time base. One already in the
  // new time base (a reference that leads the jump) becomes N; one in
  // neither is a damaged timestamp, passed over but counted: the old time
  // base puts N one step further on for each.
  int64_t p = -1;
  int64_t pAt = nAt;
  int64_t damagedBetween = 0;
  for (int64_t before = nAt;; before = pAt) {
    pAt = before - ref.Step();
    p = ref.Scan(pAt, ScanDirection::kBackward);
    if (p == -1) return 0;
    if (Distance(p, previousDts) <= kReferenceTolerance) break;
    if (Distance(p, n) <= kDiscontinuityThreshold) {
      n = p;
      damagedBetween = 0;
    } else {
      ++damagedBetween;
    }
  }

  // Q: the reference timestamp before P, damaged ones passed over.
  int64_t q = -1;
  int64_t qAt = pAt;
  do {
    qAt -= ref.Step();
    q = ref.Scan(qAt, ScanDirection::kBackward);
    if (q == -1) return 0;
  } while (Distance(p, q) > kDiscontinuityThreshold);
  return p + (1 + damagedBetween) * (p - q) - n;
}

}  // namespace

int64_t ComputeTimestampOffset(const PacketCursor& cursor, const MediaFileDesc* description, int32_t pid,
                               int64_t decodeTime, int64_t previousDecodeTime, int64_t step, int64_t lastStep) {
  if (!cursor.io) return 0;
  const int32_t referencePid = ReferencePid(description, pid);
  if (referencePid == pid) return lastStep - step;

  const IoCallbacks& io = *cursor.io;
  if (!io.read || !io.seek || !io.tell || referencePid < 0 || referencePid > 0x1FFF) return 0;
  const Reference ref{cursor,
                      TimestampScan{referencePid, MediaKindOfPid(description, static_cast<uint16_t>(referencePid))}};
  const KeptFilePosition kept(io);
  return CorrectionFromReference(ref, kept.position(), decodeTime, previousDecodeTime);
}
