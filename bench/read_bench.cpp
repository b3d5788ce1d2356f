// The read path over the large input, in the page cache, through the host
// tool's file access: ReadPacket in mode 0 (every PID) and mode 1 (one PID)
// against the floor, the same host reads of one packet size per call with
// nothing else done. Each iteration is one pass over the whole file. The
// plug-in is the built library, loaded as the host tool loads it and reached
// through its demuxer record, so that the figures are those of the code a
// host calls.
//
// Counters: ns_per_packet (per transport packet of the file, read or passed
// over), delivered (packets ReadPacket gave per pass), vs_floor (the median,
// over the passes, of a pass's time over the time of a floor pass made over
// a freshly opened file just before it; the target is at most 1.25).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_inputs.h"
#include "tools/plugin_loader.h"

namespace {

const char* const kInput = "large.ts";

// One pass of the floor: packet-size reads to the end of the file.
int64_t FloorPass(HostFile& file, int32_t packetSize, std::vector<uint8_t>& buffer) {
  IoCallbacks io = file.Callbacks();
  // Through the callback pointer, as the plug-in calls it: the compiler must
  // not turn the reads into direct calls of the host I/O.
  benchmark::DoNotOptimize(io);
  io.seek(io.handle, 0, kSeekSet);
  int64_t blocks = 0;
  while (io.read(io.handle, buffer.data(), packetSize) == packetSize) ++blocks;
  return blocks;
}

// One floor pass over a freshly opened file, in seconds; 0 when it cannot be opened.
double TimedFloorPass(const bench::InputFacts& facts, std::vector<uint8_t>& buffer, bool readAhead) {
  HostFile file;
  std::string error;
  if (!file.Open(bench::InputPath(kInput), error)) return 0;
  file.SetReadAhead(readAhead);
  auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(FloorPass(file, facts.packetSize, buffer));
  return bench::SecondsSince(start);
}

void BM_Floor(benchmark::State& state) {
  const bench::InputFacts* facts = bench::RequireFacts(state, kInput);
  if (!facts) return;
  std::unique_ptr<HostFile> file = bench::OpenInput(state, kInput);
  if (!file) return;
  file->SetReadAhead(state.range(0) != 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(facts->packetSize));
  std::vector<double> passes;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FloorPass(*file, facts->packetSize, buffer));
    passes.push_back(bench::SecondsSince(start));
  }
  state.SetBytesProcessed(state.iterations() * facts->size);
  state.counters["ns_per_packet"] = bench::Median(passes) * 1e9 / static_cast<double>(facts->size / facts->packetSize);
  state.counters["file_reads"] = static_cast<double>(file->Stats().fileReads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Floor)->ArgName("readahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

// The plug-in library, loaded once for the program.
const DemuxInfo* LoadedDemuxer(benchmark::State& state) {
  static LoadedPlugin plugin;
  static std::string error;
  static const bool loaded = LoadPlugin(TS_PLUGIN_FILE, plugin, error);
  if (!loaded) state.SkipWithError(("cannot load the plug-in: " + error).c_str());
  return loaded ? plugin.demux : nullptr;
}

// ReadPacket to the end of the file; mode 1 reads the video (audio:0) or the
// audio (audio:1) PID. readahead:1 turns on the host I/O's loads ahead on a
// thread of their own, as the host tool's packets and extract commands do,
// for the floor and the plug-in alike.
void ReadPacketPasses(benchmark::State& state, int32_t mode, bool audio, bool readAhead) {
  const bench::InputFacts* facts = bench::RequireFacts(state, kInput);
  if (!facts) return;
  const DemuxInfo* plugin = LoadedDemuxer(state);
  if (!plugin) return;
  const int32_t pid = mode == 1 ? (audio ? facts->audioPid : facts->videoPid) : 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(facts->packetSize));
  std::vector<double> passes, floorPasses;
  int64_t delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A floor pass under the same conditions before every pass of the plug-in.
    floorPasses.push_back(TimedFloorPass(*facts, buffer, readAhead));
    std::unique_ptr<HostFile> file = bench::OpenInput(state, kInput);
    if (!file) return;
    DemuxHandle demuxer = nullptr;
    {
      StdoutCapture quiet;
      demuxer = plugin->OpenDemux(file->Callbacks(), 0, 0, 0);
    }
    if (!demuxer) {
      state.SkipWithError("OpenDemux failed");
      return;
    }
    file->SetReadAhead(readAhead);  // after the probe, as the host tool does
    delivered = 0;
    state.ResumeTiming();

    auto start = std::chrono::steady_clock::now();
    // One record for the pass, as a host keeps it: its inputs set afresh for
    // every call, the rest left as the last call wrote it.
    TsPacket packet{};
    for (;;) {
      packet.data = buffer.data();
      packet.pid = pid;
      if (plugin->ReadPacket(demuxer, &packet, mode) != 1) break;
      ++delivered;
    }
    passes.push_back(bench::SecondsSince(start));

    state.PauseTiming();
    plugin->CloseDemux(demuxer);
    file.reset();
    state.ResumeTiming();
  }
  const double blocks = static_cast<double>(facts->size / facts->packetSize);
  state.SetBytesProcessed(state.iterations() * facts->size);
  const double floor = bench::Median(floorPasses);
  state.counters["ns_per_packet"] = bench::Median(passes) * 1e9 / blocks;
  state.counters["floor_ns_per_packet"] = floor * 1e9 / blocks;
  state.counters["delivered"] = static_cast<double>(delivered);
  // Each pass against the floor pass made just before it, under the same
  // conditions; the median of those ratios follows the machine's drifts
  // better than a ratio of two medians.
  std::vector<double> ratios;
  for (size_t i = 0; i < passes.size() && i < floorPasses.size(); ++i)
    if (floorPasses[i] > 0) ratios.push_back(passes[i] / floorPasses[i]);
  if (!ratios.empty()) state.counters["vs_floor"] = bench::Median(ratios);
}

void BM_ReadPacketMode0(benchmark::State& state) { ReadPacketPasses(state, 0, false, state.range(0) != 0); }
BENCHMARK(BM_ReadPacketMode0)
    ->ArgName("readahead")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);

void BM_ReadPacketMode1(benchmark::State& state) {
  ReadPacketPasses(state, 1, state.range(0) != 0, state.range(1) != 0);
}
BENCHMARK(BM_ReadPacketMode1)
    ->ArgNames({"audio", "readahead"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(4.0);

}  // namespace
