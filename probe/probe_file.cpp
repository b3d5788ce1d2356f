// The probe: runs the phases in their fixed order over the host's file and
// owns what they share (the window that doubles as packet buffer, the
// description and the decoder manager's state records).
#include "probe/probe_file.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "abi/host_libraries.h"
#include "abi/read_mode_zero.h"
#include "probe/codec_params.h"
#include "probe/dts_payload_check.h"
#include "probe/duration_estimate.h"
#include "probe/durations.h"
#include "probe/first_timestamps.h"
#include "probe/join_search.h"
#include "probe/last_timestamps.h"
#include "probe/packet_size.h"
#include "probe/program_pruning.h"
#include "probe/psi_phases.h"
#include "probe/stream_timings.h"

namespace {

constexpr char16_t kFormatName[] = u"Transport Stream";
constexpr double kEstimateWindowSeconds = 1.0;

struct ProbeState {
  IoCallbacks io;
  MediaFileDesc* desc = nullptr;
  std::unique_ptr<uint8_t[]> window;
  ProbeStateMap states;
  SegmentMap segments;
};

MediaFileDesc* FailureExit(ProbeState& probe) {
  probe.window.reset();
  probe.states.clear();
  DescRelease(probe.desc);
  return nullptr;
}

MediaFileDesc* SuccessExit(ProbeState& probe, const PacketSizeResult& size, int32_t* packetSizeOut,
                           int32_t* startOffsetOut, SegmentMap* segmentsOut) {
  probe.io.seek(probe.io.handle, size.firstOffset, kSeekSet);
  probe.window.reset();
  if (packetSizeOut) *packetSizeOut = size.packetSize;
  if (startOffsetOut) *startOffsetOut = size.firstOffset;
  if (segmentsOut) *segmentsOut = std::move(probe.segments);
  probe.states.clear();
  return probe.desc;
}

// The first bytes of the file; zero wherever the read delivered nothing.
void ReadWindow(const IoCallbacks& io, uint8_t* window) {
  std::memset(window, 0, kDetectionWindowSize);
  io.seek(io.handle, 0, kSeekSet);
  int32_t delivered = io.read(io.handle, window, kDetectionWindowSize);
  if (delivered < 0) delivered = 0;
  if (delivered < kDetectionWindowSize)
    std::memset(window + delivered, 0, static_cast<size_t>(kDetectionWindowSize - delivered));
}

// Everything after the window read, phase by phase; false takes the failure exit.
bool RunPhases(ProbeState& probe, PacketSizeResult& size) {
  const IoCallbacks& io = probe.io;
  MediaFileDesc& desc = *probe.desc;
  uint8_t* packet = probe.window.get();

  const int64_t fileSize = io.getSize ? io.getSize(io.handle) : 0;
  size = DetectPacketSize(packet);
  if (size.packetSize == 0) return false;
  const int32_t packetSize = size.packetSize;
  const int64_t startOffset = size.firstOffset;

  io.seek(io.handle, startOffset, kSeekSet);
  RunPatPhase(desc, io, packet, packetSize);
  if (desc.programCount == 0) return false;
  desc.formatCode = kFormatCodeTs;

  io.seek(io.handle, startOffset, kSeekSet);
  RunPmtPhase(desc, io, packet, packetSize);
  if (!PruneProgramsWithoutStreams(desc)) return false;

  ProbeCodecParams(desc, io, packet, packetSize, startOffset, probe.states);
  if (!RemoveStreamsLeftOut(desc)) return false;
  const double estimate = EstimateDuration(desc, io, packetSize, size.firstOffset, kEstimateWindowSeconds);
  ComputeBitRates(desc);
  std::memcpy(desc.formatName, kFormatName, sizeof kFormatName);

  // The streams stand from here on: the scans keep their figures in the
  // timings, and the description takes them once they are settled.
  StreamTimings timings(desc);
  if (!ScanFirstTimestamps(desc, timings, io, packet, packetSize, startOffset)) return false;
  probe.segments = FindJoins(desc, timings, io, packetSize, startOffset, fileSize, estimate);
  ScanLastTimestamps(desc, timings, io, packet, packetSize, startOffset, fileSize, estimate, probe.segments);
  if (!PruneStreamsWithoutDuration(desc, timings)) return false;
  SettleDurationsAndStarts(desc, timings);
  return true;
}

}  // namespace

MediaFileDesc* ProbeFile(IoCallbacks io, int32_t* packetSizeOut, int32_t* startOffsetOut, SegmentMap* segmentsOut) {
  if (!io.read || !io.seek) return nullptr;
  ProbeState probe;
  probe.io = io;
  probe.desc = DescCreate();
  if (!probe.desc) return nullptr;
  // Whatever a phase runs into (memory exhaustion included), the description
  // is released and the host's read mode given back.
  const ReadModeZero readMode(&io);
  try {
    probe.window.reset(new (std::nothrow) uint8_t[kDetectionWindowSize]);
    if (!probe.window) return FailureExit(probe);
    ReadWindow(io, probe.window.get());
    PacketSizeResult size;
    if (!RunPhases(probe, size)) return FailureExit(probe);
    return SuccessExit(probe, size, packetSizeOut, startOffsetOut, segmentsOut);
  } catch (...) {
    return FailureExit(probe);
  }
}
