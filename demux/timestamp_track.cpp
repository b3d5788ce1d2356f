// The read path: the raw reader, then the per-PID timestamp tracks that hide
// discontinuities by adding an offset to every timestamped packet of a PID.
#include "demux/timestamp_track.h"

#include "plugin/ts_demuxer.h"

namespace {

// value + addend, or value unchanged when the sum does not fit 64 bits.
int64_t AddWithinRange(int64_t value, int64_t addend) {
  int64_t sum = 0;
  return __builtin_add_overflow(value, addend, &sum) ? value : sum;
}

}  // namespace

int32_t FollowTimestampTrack(TsDemuxer& demuxer, TsPacket* packet) {
  const uint32_t pid = static_cast<uint32_t>(packet->pid);
  auto track = demuxer.timestampTracks.find(pid);

  if (packet->dts == -1) {
    // B-frame headers carry a PTS alone (their DTS would equal it): once the
    // PID's I- and P-frames have set up a track, its offset applies to them
    // too, or they would be delivered in the raw time base. They neither
    // create nor update a track.
    if (packet->pts != -1 && track != demuxer.timestampTracks.end())
      packet->pts = AddWithinRange(packet->pts, track->second.offset);
    return 1;
  }

  int64_t step = 0;
  int64_t offset = 0;
  if (track != demuxer.timestampTracks.end()) {
    step = packet->dts - track->second.lastRawDts;  // both within 0 .. 2^32 ticks in 100 ns
    offset = track->second.offset;
    // A step of exactly 2.9 s either way is still no discontinuity.
    if (step > kDiscontinuityThreshold || step < -kDiscontinuityThreshold)
      offset = AddWithinRange(offset, ComputeTimestampOffset(demuxer, packet, step, track->second.lastStep));
  }
  const TimestampTrack updated{step, packet->dts, offset};
  if (track != demuxer.timestampTracks.end())
    track->second = updated;
  else
    demuxer.timestampTracks.emplace(pid, updated);

  if (packet->pts != -1) packet->pts = AddWithinRange(packet->pts, offset);
  packet->dts = AddWithinRange(packet->dts, offset);
  return 1;
}
