// The large inputs of the benchmarks (made by bench/make-inputs) and what the
// benchmarks need to know of them: where they are, their streams, and a
// quiet way to open them through the host tool's file access.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "abi/host_libraries.h"
#include "plugin/operations.h"
#include "tests/support/stdout_capture.h"
#include "tools/host_file.h"

namespace bench {

inline std::string InputPath(const std::string& name) {
  const char* folder = std::getenv("TS_BENCH_DATA");
  return std::string(folder && *folder ? folder : TS_BENCH_DATA_DIR) + "/" + name;
}

// A HostFile over an input, or null after telling the benchmark why.
inline std::unique_ptr<HostFile> OpenInput(benchmark::State& state, const std::string& name) {
  auto file = std::make_unique<HostFile>();
  std::string error;
  if (!file->Open(InputPath(name), error)) {
    state.SkipWithError((error + " (run bench/make-inputs)").c_str());
    return nullptr;
  }
  return file;
}

struct InputFacts {
  bool known = false;
  int32_t packetSize = 0;
  int64_t size = 0;
  double duration = 0;
  int32_t videoPid = 0;
  int32_t audioPid = 0;
};

// The packet size, first video and audio PID and duration of an input, from
// one GetFileInfo; worked out once per input and process.
inline const InputFacts& FactsOf(const std::string& name) {
  static std::map<std::string, InputFacts> known;
  auto found = known.find(name);
  if (found != known.end()) return found->second;
  InputFacts& facts = known[name];
  HostFile file;
  std::string error;
  if (!file.Open(InputPath(name), error)) return facts;
  MediaFileDesc* desc = nullptr;
  {
    StdoutCapture quiet;  // the table dumps and the progress line
    desc = GetFileInfo(file.Callbacks());
  }
  if (!desc) return facts;
  for (int32_t p = 0; p < desc->programCount; ++p) {
    const ProgramDesc& program = desc->programs[p];
    if (!facts.videoPid && program.videoCount > 0) facts.videoPid = program.videoStreams[0].pid;
    if (!facts.audioPid && program.audioCount > 0) facts.audioPid = program.audioStreams[0].pid;
  }
  facts.duration = desc->duration;
  facts.size = file.Size();
  DescRelease(desc);

  // The packet size is the demuxer's.
  HostFile again;
  if (!again.Open(InputPath(name), error)) return facts;
  DemuxHandle demuxer = nullptr;
  {
    StdoutCapture quiet;
    demuxer = OpenDemux(again.Callbacks(), 0, 0, 0);
  }
  if (!demuxer) return facts;
  facts.packetSize = GetPacketSize(demuxer);
  CloseDemux(demuxer);
  facts.known = facts.packetSize > 0 && facts.videoPid > 0;
  return facts;
}

// Facts of an input, or null after telling the benchmark why.
inline const InputFacts* RequireFacts(benchmark::State& state, const std::string& name) {
  const InputFacts& facts = FactsOf(name);
  if (!facts.known) {
    state.SkipWithError(("cannot describe " + InputPath(name) + " (run bench/make-inputs)").c_str());
    return nullptr;
  }
  return &facts;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
