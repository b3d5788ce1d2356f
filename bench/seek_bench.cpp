// Time-mode SeekDemux on the video stream of the 1 GB input, to 50 points
// spread evenly over its duration, through the host tool's file access.
// One iteration is the 50 seeks; items_per_second counts seeks.
//
// Counters per seek: probes (timestamp scans after the scan for the
// stream's first timestamp: absolute seeks less that scan and the final
// placement), bytes_read (delivered to the plug-in), file_bytes (read from
// the file by the host I/O's buffer); landing error of the settled seeks
// against the target, in ms (the mean and the worst; a settled seek lands at
// most 500 ms before the target), and the number of seeks that did not settle.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_inputs.h"

namespace {

const char* const kInput = "large.ts";
constexpr int kPoints = 50;
constexpr int64_t kUnitsPerSecond = 10000000;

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

  int64_t seeks = 0, probes = 0, bytesRead = 0, fileBytes = 0, settled = 0, unsettled = 0;
  double errorSum = 0, worstError = 0;
  for (auto _ : state) {
    for (int64_t target : targets) {
      const FileIoStats before = file->Stats();
      const int64_t absoluteBefore = counting.absoluteSeeks;
      const int64_t result = SeekDemux(demuxer, target, 1, facts->videoPid);
      benchmark::DoNotOptimize(result);
      const FileIoStats& after = file->Stats();
      ++seeks;
      probes += counting.absoluteSeeks - absoluteBefore - 2;
      bytesRead += after.bytesRead - before.bytesRead;
      fileBytes += after.fileBytes - before.fileBytes;
      if (result == target || result < 0) {
        ++unsettled;
        continue;
      }
      ++settled;
      const double errorMs = static_cast<double>(result - (first + target)) / 10000.0;
      errorSum += std::fabs(errorMs);
      if (std::fabs(errorMs) > std::fabs(worstError)) worstError = errorMs;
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
}
BENCHMARK(BM_SeekByTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
