// Read-path costs: the PES header parser over one packet, the packet reader
// with timestamp continuity over a file of audio and video, and the
// correction scans of one discontinuity.
#include <benchmark/benchmark.h>

#include <vector>

#include "demux/pes_header_parser.h"
#include "demux/read_path.h"
#include "demux/timestamp_track.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kVideoPid = 0x101, kAudioPid = 0x102;
const std::vector<ProgramLayout> kProgram = {{1, 0x100, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};

void BM_FillPacketFromPes(benchmark::State& state) {
  ByteVector packet = TsBuilder(188).Pes(kVideoPid, PesBuilder().Pts(900000).Dts(896400).PayloadBytes(165)).Bytes();
  for (auto _ : state) {
    TsPacket record{};
    record.mediaKind = kMediaVideo;
    record.data = packet.data();
    PesHeaderParser parser;
    FillPacketFromPes(&record, 0, &parser);
    benchmark::DoNotOptimize(record.dts);
  }
}
BENCHMARK(BM_FillPacketFromPes);

// 40 ms audio frames and video frames, interleaved; `jumpAt` > 0 puts a
// splice of 500 s at that frame.
ByteVector AudioVideo(int frames, int jumpAt) {
  TsBuilder ts(188);
  for (int k = 0; k < frames; ++k) {
    const uint64_t t = 90000 + static_cast<uint64_t>(k) * 3600 + (jumpAt > 0 && k >= jumpAt ? 45000000 : 0);
    ts.Pes(kVideoPid, PesBuilder().Pts(t + 7200).Dts(t).PayloadBytes(3000));
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(t).PayloadBytes(400));
  }
  return ts.Bytes();
}

void ReadThrough(benchmark::State& state, const ByteVector& bytes) {
  MemoryIo io(bytes);
  std::vector<uint8_t> buffer(188);
  for (auto _ : state) {
    DemuxerSetup setup(io, 188, 0, kProgram);
    TsPacket packet{};
    packet.data = buffer.data();
    int64_t delivered = 0;
    while (ReadNextPacket(setup.demuxer, &packet, 0)) ++delivered;
    benchmark::DoNotOptimize(delivered);
    io.ClearCalls();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_ReadNextPacket(benchmark::State& state) { ReadThrough(state, AudioVideo(500, 0)); }
BENCHMARK(BM_ReadNextPacket);

void BM_ReadNextPacketWithOneDiscontinuity(benchmark::State& state) { ReadThrough(state, AudioVideo(500, 250)); }
BENCHMARK(BM_ReadNextPacketWithOneDiscontinuity);

}  // namespace
