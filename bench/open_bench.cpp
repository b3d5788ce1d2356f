// The two probes a host pays for every file it opens, GetFileInfo and then
// OpenDemux, on the 10 MB and the 1 GB input, through the host tool's file
// access. Every iteration opens the file afresh, so the buffer starts empty.
//
// Counters per call: bytes_read (delivered to the plug-in), file_bytes (read
// from the file by the host I/O's buffer), read_calls, seek_calls,
// tell_calls. Between the two inputs only the last-timestamp scan near the
// end of the file may differ.
#include <benchmark/benchmark.h>

#include "bench/bench_inputs.h"

namespace {

const char* const kInputs[] = {"small.ts", "large.ts"};

enum class Road { kGetFileInfo, kOpenDemux };

void ProbeCalls(benchmark::State& state, Road road) {
  const std::string input = kInputs[state.range(0)];
  state.SetLabel(input);
  FileIoStats total;
  StdoutCapture quiet;  // the table dumps and the progress line of every probe
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<HostFile> file = bench::OpenInput(state, input);
    if (!file) return;
    state.ResumeTiming();
    bool described = false;
    if (road == Road::kGetFileInfo) {
      MediaFileDesc* desc = GetFileInfo(file->Callbacks());
      described = desc != nullptr;
      DescRelease(desc);
    } else {
      DemuxHandle demuxer = OpenDemux(file->Callbacks(), 0, 0, 0);
      described = demuxer != nullptr;
      CloseDemux(demuxer);
    }
    state.PauseTiming();
    if (!described) {
      state.SkipWithError("the plug-in refused the input");
      return;
    }
    const FileIoStats& s = file->Stats();
    total.bytesRead += s.bytesRead;
    total.fileBytes += s.fileBytes;
    total.readCalls += s.readCalls;
    total.seekCalls += s.seekCalls;
    total.tellCalls += s.tellCalls;
    file.reset();
    state.ResumeTiming();
  }
  auto perCall = [&](int64_t value) { return static_cast<double>(value) / static_cast<double>(state.iterations()); };
  state.counters["bytes_read"] = perCall(total.bytesRead);
  state.counters["file_bytes"] = perCall(total.fileBytes);
  state.counters["read_calls"] = perCall(total.readCalls);
  state.counters["seek_calls"] = perCall(total.seekCalls);
  state.counters["tell_calls"] = perCall(total.tellCalls);
}

void BM_GetFileInfo(benchmark::State& state) { ProbeCalls(state, Road::kGetFileInfo); }
BENCHMARK(BM_GetFileInfo)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenDemux(benchmark::State& state) { ProbeCalls(state, Road::kOpenDemux); }
BENCHMARK(BM_OpenDemux)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
