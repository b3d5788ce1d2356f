// Writes the seed corpus: small builder-made transport streams that each
// reach one corner of the probe and the read path, and the first 64 KiB of
// the samples given, as files (into ts/) and as session inputs that end in a
// sequence of operations (into session/); packet sequences in the parser
// target's layout (into parser/).
//   make_fuzz_corpus <corpus folder> [sample files...]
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

// The session target takes its choices from the end of the input, read
// backwards: no host fault, then a sequence that reaches every operation's
// real work on a good file. Appended to a stream, it makes a session seed.
ByteVector SessionChoices() {
  const ByteVector inReadingOrder = {
      0x00, 0x00,                                // no host fault, no lie
      12,                                        // operations
      0x01, 10,   0,                             // read 41 packets, mode 0, first stream
      0x03, 0,                                   // extra data of the first stream
      0x02, 0x01, 2, 0x00, 0x00, 0x01, 0xF4, 0,  // seek by time to 0.5 s in the first stream's clock
      0x0A, 1,                                   // one packet of the second stream, mode 1
      0x02, 0x04, 0, 5,    0,                    // seek to packet index 5
      0x0B, 20,   0,                             // 81 packets of the first stream, mode 1
      0x03, 1,                                   // extra data of the second stream
      0x04, 0x00,                                // the next read comes short
      0x01, 1,    0,                             // read 5 packets, mode 0
      0x02, 0x00, 2, 0x00, 0x00, 0x00, 0x40, 1,  // seek by time, flags 0, second stream
      0x02, 0x02, 0, 1,    0,                    // flags 2: no mode at all
      0x01, 60,   0,                             // read on to the end
  };
  return ByteVector(inReadingOrder.rbegin(), inReadingOrder.rend());
}

ByteVector WithSessionChoices(ByteVector stream) {
  const ByteVector tail = SessionChoices();
  stream.insert(stream.end(), tail.begin(), tail.end());
  return stream;
}

// The first 64 KiB of a file; empty when it cannot be read.
ByteVector Head(const std::string& path) {
  ByteVector bytes(65536);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder> [sample files...]\n");
    return 2;
  }
  const std::string corpus = argv[1];
  const std::string ts = corpus + "/ts/", session = corpus + "/session/", parser = corpus + "/parser/";
  struct Seed {
    std::string name;
    ByteVector bytes;
  };
  std::vector<Seed> streams = {
      {"program-188.ts", Framed(188)},           {"program-192.m2ts", Framed(192)},
      {"program-204.ts", Framed(204)},           {"vc1.ts", Vc1()},
      {"two-programs.ts", TwoPrograms()},        {"damaged.ts", Damaged()},
      {"discontinuities.ts", Discontinuities()}, {"odd-pes.ts", OddPes()},
      {"many-streams.ts", ManyStreams()},
  };
  for (int i = 2; i < argc; ++i) {
    ByteVector head = Head(argv[i]);
    if (head.empty()) {
      std::fprintf(stderr, "make_fuzz_corpus: cannot read %s\n", argv[i]);
      return 1;
    }
    streams.push_back({"sample-" + BaseName(argv[i]), std::move(head)});
  }
  std::vector<Seed> files;
  for (const Seed& stream : streams) {
    files.push_back({ts + stream.name, stream.bytes});
    files.push_back({session + stream.name, WithSessionChoices(stream.bytes)});
  }
  files.push_back({parser + "packets-188", ParserSequence(188, 0)});
  files.push_back({parser + "packets-192", ParserSequence(192, 1)});
  files.push_back({parser + "packets-204", ParserSequence(204, 2)});
  for (const Seed& file : files) {
    if (!Write(file.name, file.bytes)) {
      std::fprintf(stderr, "make_fuzz_corpus: cannot write %s\n", file.name.c_str());
      return 1;
    }
  }
  return 0;
}
