// Synchronisation and discovery costs: the run counter on its worst window,
// packet-size detection, and a whole probe of a small builder-made file.
#include <benchmark/benchmark.h>

#include "abi/host_libraries.h"
#include "packet/sync_run.h"
#include "probe/packet_size.h"
#include "probe/probe_file.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

// Sync bytes everywhere except the last byte of the window: every offset
// starts a chain that breaks only at the end, the worst case of a
// candidate-by-candidate scan.
std::vector<uint8_t> WorstWindow(size_t size) {
  std::vector<uint8_t> window(size, 0x47);
  window.back() = 0x00;
  return window;
}

void BM_CountSyncRunWorstCase(benchmark::State& state) {
  const int32_t length = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> window = WorstWindow(static_cast<size_t>(length));
  for (auto _ : state) {
    int32_t first = 0;
    benchmark::DoNotOptimize(CountSyncRun(window.data(), length, 188, &first));
  }
  state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_CountSyncRunWorstCase)->Arg(1024)->Arg(2048)->Arg(4096);

void BM_DetectPacketSize(benchmark::State& state) {
  std::vector<uint8_t> window = TsBuilder(204).Junk(16).NullPackets(30).Bytes();
  window.resize(kDetectionWindowSize);
  for (auto _ : state) benchmark::DoNotOptimize(DetectPacketSize(window.data()));
}
BENCHMARK(BM_DetectPacketSize);

void BM_ProbeFile(benchmark::State& state) {
  TsBuilder builder;
  builder.Pat({{1, 0x100}}).Pmt(0x100, 1, 0x101, {{0x1B, 0x101}, {0x0F, 0x102}});
  for (int i = 0; i < 50; ++i) {
    builder.Pes(0x101, PesBuilder().StreamId(0xE0).Pts(90000 + i * 3600).Dts(86400 + i * 3600).PayloadBytes(2000));
    builder.Pes(0x102, PesBuilder().StreamId(0xC0).Pts(90000 + i * 3600).PayloadBytes(300));
  }
  MemoryIo file(builder.Bytes());
  StdoutCapture quiet;  // the table dumps
  for (auto _ : state) {
    file.ClearCalls();
    MediaFileDesc* desc = ProbeFile(file.Callbacks(), nullptr, nullptr);
    benchmark::DoNotOptimize(desc);
    DescRelease(desc);
  }
}
BENCHMARK(BM_ProbeFile);

}  // namespace
