// Time-mode SeekDemux on the video stream of the 1 GB input, to 50 points
// spread evenly over its duration, through the host tool's file access.
// One iteration is the 50 seeks; items_per_second counts seeks.
//
// Counters per seek: probes (timestamp scans after the stream's first
// timestamp and the first PES header's: absolute seeks less those and the
// final placement, so the walk to the key frame counts too), bytes_read
// (delivered to the plug-in), file_bytes (read from the file by the host
// I/O's buffer); the landing against the target in ms (the mean and the
// worst: a seek lands on the last key frame at or before the target), and
// the number of seeks that did not settle. The key frame's cost:
// key_to_target_bytes (mean), from the landing's packet to the last PES
// start of the stream at or before the target, found by a scan of its own
// outside the timing; budget_worst, the largest bytes_read of one seek
// against 1.5 times that distance plus 256 KB (met while at most 1), and
// file_budget_worst the same for file_bytes; on_key_frames, the share of
// settled seeks that landed on a key frame, told by the plug-in's own test.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "abi/description_queries.h"
#include "bench/bench_inputs.h"
#include "demux/key_frame_landing.h"
#include "demux/scan_for_timestamp.h"
#include "demux/ts_demuxer.h"

namespace {

const char* const kInput = "large.ts";
constexpr int kPoints = 50;
constexpr int64_t kUnitsPerSecond = 10000000;
constexpr double kBudgetSlack = 256 * 1024;

// The packet index of the last PES start of `pid` whose decode time (DTS, or
// PTS where none) lies at or before `target`, scanning on from `from`.
int64_t TargetIndex(const PacketCursor& cursor, int32_t pid, int64_t from, int64_t target) {
  const TimestampScan pesStarts{pid, kMediaVideo, true};
  int64_t last = from;
  for (int64_t index = from;;) {
    int64_t at = index;
    const int64_t decodeTime = ScanForTimestamp(cursor, pesStarts, &at, 1000000, ScanDirection::kForward);
    if (decodeTime == -1 || decodeTime > target) return last;
    last = at;
    index = at + 1;
  }
}

// The host tool's callbacks with a count of the absolute seeks on top.
struct CountingIo {
  IoCallbacks inner{};
  int64_t absoluteSeeks = 0;

  static CountingIo* Self(void* handle) { return static_cast<CountingIo*>(handle); }
  static int32_t TS_CALL Read(void* h, void* b, int32_t n) { return Self(h)->inner.read(Self(h)->inner.handle, b, n); }
  static int32_t TS_CALL Seek(void* h, int64_t offset, int32_t origin) {
    if (origin == kSeekSet) ++Self(h)->absoluteSeeks;
    return Self(h)->inner.seek(Self(h)->inner.handle, offset, origin);
  }
  static int64_t TS_CALL Tell(void* h) { return Self(h)->inner.tell(Self(h)->inner.handle); }
  static int64_t TS_CALL Size(void* h) { return Self(h)->inner.getSize(Self(h)->inner.handle); }
  static int32_t TS_CALL Mode(void* h, int32_t m) { return Self(h)->inner.setReadMode(Self(h)->inner.handle, m); }

  IoCallbacks Callbacks() {
    IoCallbacks io{};
    io.handle = this;
    io.read = &Read;
    io.seek = &Seek;
    io.tell = &Tell;
    io.getSize = &Size;
    io.setReadMode = &Mode;
    return io;
  }
};

void BM_SeekByTime(benchmark::State& state) {
  const bench::InputFacts* facts = bench::RequireFacts(state, kInput);
  if (!facts) return;
  std::unique_ptr<HostFile> file = bench::OpenInput(state, kInput);
  if (!file) return;
  CountingIo counting;
  counting.inner = file->Callbacks();
  DemuxHandle demuxer = nullptr;
  {
    StdoutCapture quiet;
    demuxer = OpenDemux(counting.Callbacks(), 0, 0, 0);
  }
  if (!demuxer) {
    state.SkipWithError("OpenDemux failed");
    return;
  }
  // Time 0 settles on the stream's first DTS itself.
  const int64_t first = SeekDemux(demuxer, 0, 1, facts->videoPid);
  if (first < 0) {
    state.SkipWithError("the seek to time 0 failed");
    return;
  }

  std::vector<int64_t> targets;
  const int64_t duration = static_cast<int64_t>(facts->duration * kUnitsPerSecond);
  for (int i = 0; i < kPoints; ++i) targets.push_back(duration * (2 * i + 1) / (2 * kPoints));

  // The key frames and the target's positions are looked up over a file
  // access of their own, so that the seek's counts stay its own.
  std::unique_ptr<HostFile> oracleFile = bench::OpenInput(state, kInput);
  if (!oracleFile) return;
  const IoCallbacks oracleIo = oracleFile->Callbacks();
  const TsDemuxer& inside = *static_cast<const TsDemuxer*>(demuxer);
  const PacketCursor oracle{&oracleIo, inside.packetSize, inside.startOffset};
  const StreamDesc* video = FindStreamByPid(inside.description, static_cast<uint16_t>(facts->videoPid));
  const KeyFrameSyntax syntax = video ? KeyFrameSyntaxOf(video->codecCode) : KeyFrameSyntax::kNone;

  int64_t seeks = 0, probes = 0, bytesRead = 0, fileBytes = 0, settled = 0, unsettled = 0, onKey = 0;
  double errorSum = 0, worstError = 0, keyToTarget = 0, budgetWorst = 0, fileBudgetWorst = 0;
  for (auto _ : state) {
    for (int64_t target : targets) {
      const FileIoStats before = file->Stats();
      const int64_t absoluteBefore = counting.absoluteSeeks;
      const int64_t result = SeekDemux(demuxer, target, 1, facts->videoPid);
      benchmark::DoNotOptimize(result);
      const FileIoStats& after = file->Stats();
      ++seeks;
      probes += counting.absoluteSeeks - absoluteBefore - 2;
      const int64_t seekBytes = after.bytesRead - before.bytesRead;
      const int64_t seekFileBytes = after.fileBytes - before.fileBytes;
      bytesRead += seekBytes;
      fileBytes += seekFileBytes;
      if (result == target || result < 0) {
        ++unsettled;
        continue;
      }
      ++settled;
      const double errorMs = static_cast<double>(result - (first + target)) / 10000.0;
      errorSum += std::fabs(errorMs);
      if (std::fabs(errorMs) > std::fabs(worstError)) worstError = errorMs;

      state.PauseTiming();
      const int64_t landed = inside.packetCounter;
      const int64_t distance =
          (TargetIndex(oracle, facts->videoPid, landed, first + target) - landed) * inside.packetSize;
      keyToTarget += static_cast<double>(distance);
      const double budget = 1.5 * static_cast<double>(distance) + kBudgetSlack;
      budgetWorst = std::max(budgetWorst, static_cast<double>(seekBytes) / budget);
      fileBudgetWorst = std::max(fileBudgetWorst, static_cast<double>(seekFileBytes) / budget);
      onKey += KeyFrameAt(oracle, landed, facts->videoPid, syntax) != KeyFrameKind::kNone;
      state.ResumeTiming();
    }
  }
  CloseDemux(demuxer);
  const double n = static_cast<double>(seeks);
  state.SetItemsProcessed(seeks);
  state.counters["probes"] = static_cast<double>(probes) / n;
  state.counters["bytes_read"] = static_cast<double>(bytesRead) / n;
  state.counters["file_bytes"] = static_cast<double>(fileBytes) / n;
  state.counters["error_ms_mean"] = settled ? errorSum / static_cast<double>(settled) : 0;
  state.counters["error_ms_worst"] = worstError;
  state.counters["unsettled"] = static_cast<double>(unsettled) / static_cast<double>(state.iterations());
  state.counters["key_to_target_bytes"] = settled ? keyToTarget / static_cast<double>(settled) : 0;
  state.counters["budget_worst"] = budgetWorst;
  state.counters["file_budget_worst"] = fileBudgetWorst;
  state.counters["on_key_frames"] = settled ? static_cast<double>(onKey) / static_cast<double>(settled) : 0;
}
BENCHMARK(BM_SeekByTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
