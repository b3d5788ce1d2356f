// Writes the builder-made part of the seed corpus: small transport streams
// that each reach one corner of the probe and the read path (into ts/), and
// packet sequences in the parser target's layout (into parser/).
//   make_fuzz_corpus <corpus folder>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/sample_streams.h"

namespace {

bool Write(const std::string& path, const ByteVector& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

ByteVector Framed(int packetSize) {
  ProgramShape shape;
  shape.packetSize = packetSize;
  return ProgramStream(shape);
}

ByteVector Vc1() {
  ProgramShape shape;
  shape.videoType = 0xEA;
  return ProgramStream(shape);
}

ByteVector TwoPrograms() {
  ProgramShape first, second;
  second.programNumber = 2;
  second.pmtPid = 0x200;
  second.videoPid = 0x201;
  second.audioPid = 0x202;
  second.videoType = 0x1B;
  second.audioType = 0x0F;
  TsBuilder ts;
  ts.Pat({{1, first.pmtPid}, {2, second.pmtPid}});
  ts.Pmt(first.pmtPid, 1, first.videoPid, {{first.videoType, first.videoPid}, {first.audioType, first.audioPid}});
  ts.Pmt(second.pmtPid, 2, second.videoPid, {{second.videoType, second.videoPid}, {second.audioType, second.audioPid}});
  for (int i = 0; i < 20; ++i) {
    AppendFrame(ts, first, i);
    AppendFrame(ts, second, i);
  }
  return ts.Bytes();
}

// Junk in front, a damaged sync byte and a junk run in the middle.
ByteVector Damaged() {
  ProgramShape shape;
  TsBuilder ts;
  ts.Junk(57);
  AppendTables(ts, shape);
  for (int i = 0; i < 24; ++i) {
    AppendFrame(ts, shape, i);
    if (i == 12) ts.Junk(100);
  }
  ts.DamageSync(40);
  return ts.Bytes();
}

// Timestamps that jump forward and back, and that wrap at 2^33.
ByteVector Discontinuities() {
  ProgramShape shape;
  TsBuilder ts;
  AppendTables(ts, shape);
  for (int i = 0; i < 8; ++i) AppendFrame(ts, shape, i);
  shape.firstPts = 90000 * 3600;
  for (int i = 8; i < 16; ++i) AppendFrame(ts, shape, i);
  shape.firstPts = (1ull << 33) - 16 * shape.ptsStep;
  for (int i = 16; i < 32; ++i) AppendFrame(ts, shape, i);
  return ts.Bytes();
}

// PES headers split across packets, adaptation fields of 0 and 183 bytes,
// a header that claims 255 bytes and a PES_packet_length shorter than its header.
ByteVector OddPes() {
  ProgramShape shape;
  TsBuilder ts;
  AppendTables(ts, shape);
  for (int i = 0; i < 24; ++i) {
    const uint64_t pts = shape.firstPts + static_cast<uint64_t>(i) * shape.ptsStep;
    PesBuilder pes = PesBuilder().Pts(pts + shape.ptsStep).Dts(pts).PayloadBytes(300);
    switch (i % 6) {
      case 0: ts.Pes(shape.videoPid, pes, 5); break;
      case 1: ts.Pes(shape.videoPid, pes, 0, 0); break;
      case 2: ts.Pes(shape.videoPid, pes.HeaderDataLength(255)); break;
      case 3: ts.Pes(shape.videoPid, pes.PacketLength(3)); break;
      case 4: ts.Pes(shape.videoPid, pes.Unbounded().HeaderStuffing(30)); break;
      default: ts.Pes(shape.videoPid, pes, 0, 100); break;
    }
    PacketFields full;
    full.pid = shape.audioPid;
    full.adaptationLength = 183;
    full.hasPayload = (i & 1) != 0;
    ts.Packet(full);
    ts.Pes(shape.audioPid, PesBuilder().StreamId(0xC0).Pts(pts).PayloadBytes(150));
  }
  return ts.Bytes();
}

ByteVector ManyStreams() {
  std::vector<PmtStream> streams;
  for (int i = 0; i < 40; ++i)
    streams.push_back({static_cast<uint8_t>(i % 2 ? 0x03 : 0x1B), static_cast<uint16_t>(0x300 + i)});
  TsBuilder ts;
  ts.Pat({{1, 0x100}, {0, 0x10}, {3, 0x100}});
  ts.Pmt(0x100, 1, 0x300, streams);
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < 40; ++i)
      ts.Pes(static_cast<uint16_t>(0x300 + i),
             PesBuilder().StreamId(i % 2 ? 0xC0 : 0xE0).Pts(90000 + f * 3600u).PayloadBytes(40));
  return ts.Bytes();
}

// The parser target's layout: a framing byte, then a control byte before
// every packet (bits 0-1 the media kind: video, audio, other, 0xBF).
ByteVector ParserSequence(int packetSize, uint8_t framing) {
  ByteVector stream = Framed(packetSize);
  ByteVector out = {framing};
  const size_t size = static_cast<size_t>(packetSize);
  const size_t first = packetSize == 192 ? 4 : 0;
  for (size_t at = first, i = 0; at + size <= stream.size() && i < 40; at += size, ++i) {
    out.push_back(static_cast<uint8_t>(i % 4 == 3 ? 1 : 0));
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
    return 2;
  }
  const std::string ts = std::string(argv[1]) + "/ts/", parser = std::string(argv[1]) + "/parser/";
  struct Seed {
    std::string path;
    ByteVector bytes;
  };
  const std::vector<Seed> seeds = {
      {ts + "program-188.ts", Framed(188)},
      {ts + "program-192.m2ts", Framed(192)},
      {ts + "program-204.ts", Framed(204)},
      {ts + "vc1.ts", Vc1()},
      {ts + "two-programs.ts", TwoPrograms()},
      {ts + "damaged.ts", Damaged()},
      {ts + "discontinuities.ts", Discontinuities()},
      {ts + "odd-pes.ts", OddPes()},
      {ts + "many-streams.ts", ManyStreams()},
      {parser + "packets-188", ParserSequence(188, 0)},
      {parser + "packets-192", ParserSequence(192, 1)},
      {parser + "packets-204", ParserSequence(204, 2)},
  };
  for (const Seed& seed : seeds) {
    if (!Write(seed.path, seed.bytes)) {
      std::fprintf(stderr, "make_fuzz_corpus: cannot write %s\n", seed.path.c_str());
      return 1;
    }
  }
  return 0;
}
