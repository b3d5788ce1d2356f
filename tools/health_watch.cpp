// Gathering a recording's health from the plug-in's own read path.
#include "tools/health_watch.h"

#include <algorithm>

#include "demux/pes_header_parser.h"
#include "demux/pid_context.h"
#include "packet/transport_packet.h"

namespace {

// Gathers counts and first positions while the demuxer reads, one call per event, and copies them
// into a report at the end. Most offsets are the file position less one packet, so those calls
// must come while the file stands just behind the packet concerned. Delivered keeps the clock that
// dates the findings, and compares the PES parser's state with the one it saw at the PID's
// previous packet.
bool CollectingHeader(int32_t state) { return state == kPesCollectFixedHeader || state == kPesCollectOptionalFields; }

}  // namespace

HealthWatch::HealthWatch(const TsDemuxer& demuxer, const IoCallbacks& io)
    : demuxer_(demuxer), io_(io), pids_(kPidCount), packetEnd_(demuxer.startOffset), kept_(kFindingKinds, 0) {}

int64_t HealthWatch::Position() const { return io_.tell(io_.handle); }

// A PID without a timestamp so far, or a finding without a PID, uses the last one of any PID. With
// a first timestamp of 500 and a last of 800 the result is 300.
int64_t HealthWatch::TimeNow(int32_t pid) const {
  const int64_t last =
      pid >= 0 && pids_[static_cast<size_t>(pid)].lastTime >= 0 ? pids_[static_cast<size_t>(pid)].lastTime : lastTime_;
  return last >= 0 ? last - firstTime_ : -1;
}

// The count grows every time, the positions only up to kFirstPositions: a sixth scrambled packet
// is counted but not listed. With pid -1 nothing is counted here; SyncLost keeps those totals.
void HealthWatch::Note(Finding kind, int32_t pid, int64_t offset, int64_t amount) {
  if (pid >= 0) ++pids_[static_cast<size_t>(pid)].health.counts[static_cast<size_t>(kind)];
  int32_t& kept = kept_[static_cast<size_t>(kind)];
  if (kept >= kFirstPositions) return;
  ++kept;
  // A jump is dated by the packet that makes it, once delivered; everything
  // else by the last timestamp delivered before it, of its PID where it has one.
  const bool jump =
      kind == Finding::kTimestampJoin || kind == Finding::kTimestampDamaged || kind == Finding::kTimestampWrap;
  positions_.push_back({kind, pid, offset, jump ? -1 : TimeNow(pid), amount});
  // An index, because a pointer would dangle when positions_ grows.
  if (jump) undatedJumps_.push_back(positions_.size() - 1);
}

void HealthWatch::PacketRead(const uint8_t* packet) {
  const int64_t end = Position();
  const int64_t offset = end - demuxer_.packetSize;
  // Kept for SyncLost, which places a loss at the end of the last packet read.
  packetEnd_ = end;
  PidState& state = pids_[PacketPid(packet)];
  state.seen = true;
  ++state.health.packets;
  if (packet[3] & 0xC0) Note(Finding::kScrambled, PacketPid(packet), offset, 0);
}

void HealthWatch::DuplicateDropped(uint16_t pid) {
  Note(Finding::kDuplicateDropped, pid, Position() - demuxer_.packetSize, 0);
}

void HealthWatch::ContinuityBroken(uint16_t pid, int32_t lost) {
  // A negative `lost` means unknown: the error still counts and its position keeps the value, but
  // the sum must not shrink.
  if (lost > 0) pids_[pid].health.packetsLost += lost;
  Note(Finding::kContinuityError, pid, Position() - demuxer_.packetSize, lost);
}

void HealthWatch::SyncLost(int32_t skipped) {
  // A negative value means that no further packet start was found. This is noted as a stop and not
  // added to the sync losses.
  if (skipped < 0) {
    stoppedAt_ = packetEnd_;
    Note(Finding::kReadingStopped, -1, packetEnd_, 0);
    return;
  }
  ++syncLosses_;
  bytesSkipped_ += skipped;
  Note(Finding::kSyncLoss, -1, packetEnd_, skipped);
}

void HealthWatch::TimestampJumped(uint16_t pid, TimestampStep kind) {
  const Finding finding = kind == TimestampStep::kJoin      ? Finding::kTimestampJoin
                          : kind == TimestampStep::kDamaged ? Finding::kTimestampDamaged
                                                            : Finding::kTimestampWrap;
  Note(finding, pid, Position() - demuxer_.packetSize, 0);
}

void HealthWatch::Delivered(const TsPacket& packet) {
  // The decoding time comes first, as presentation times may run backwards between packets when
  // frames are reordered.
  const int64_t time = packet.dts != -1 ? packet.dts : packet.pts;
  PidState& state = pids_[static_cast<uint16_t>(packet.pid)];
  if (time != -1) {
    if (firstTime_ < 0) firstTime_ = time;
    lastTime_ = time;
    state.lastTime = time;
  }
  // Must follow the update above, so that a jump gets the time of the packet that made it.
  for (size_t i : undatedJumps_) positions_[i].time = TimeNow(packet.pid);
  undatedJumps_.clear();

  if (packet.mediaKind != kMediaVideo && packet.mediaKind != kMediaAudio) return;
  const uint16_t pid = static_cast<uint16_t>(packet.pid);
  const int32_t now = demuxer_.pids.contexts[EntryOf(demuxer_.pids, pid).context].pes.state;
  const bool startsPes = StartsUnit(packet.data);
  // A header abandoned by the next PES start, or one the parser gave up on.
  const int64_t offset = Position() - demuxer_.packetSize;
  // The header given up here is the one begun earlier, cut off by this packet's new start. The
  // next test concerns the header this packet starts or continues, so one packet can count twice.
  if (startsPes && CollectingHeader(state.pesState)) Note(Finding::kPesHeaderNotParsed, pid, offset, 0);
  if (now == kPesIdle && (startsPes || CollectingHeader(state.pesState)))
    Note(Finding::kPesHeaderNotParsed, pid, offset, 0);
  state.pesState = now;
}

HealthReport HealthWatch::Report(const std::string& name, int64_t fileSize) const {
  HealthReport report;
  report.name = name;
  report.fileSize = fileSize;
  report.packetSize = demuxer_.packetSize;
  for (int32_t pid = 0; pid < kPidCount; ++pid) {
    const PidState& state = pids_[static_cast<size_t>(pid)];
    if (!state.seen) continue;
    PidHealth health = state.health;
    // Read from the demuxer only now, so the demuxer must still exist when the report is made.
    health.mediaKind = EntryOf(demuxer_.pids, static_cast<uint16_t>(pid)).mediaKind;
    report.pids.emplace_back(pid, health);
  }
  report.syncLosses = syncLosses_;
  report.bytesSkipped = bytesSkipped_;
  report.stoppedAt = stoppedAt_;
  report.positions = positions_;
  // Stable, so that findings at one offset stay in the order they were noted.
  std::stable_sort(report.positions.begin(), report.positions.end(),
                   [](const FindingPosition& a, const FindingPosition& b) { return a.offset < b.offset; });
  return report;
}
