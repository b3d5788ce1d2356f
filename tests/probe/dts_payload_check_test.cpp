// DTS streams through the whole probe, judged by their first PES payload:
// stream_type 0x82 outside Blu-ray is DTS only when that payload begins with a
// core frame, and a DTS stream without a core is left out with a log line.
#include "probe/dts_payload_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_extensions.h"
#include "probe/probe_file.h"
#include "tests/probe/probe_fixtures.h"
#include "tests/support/memory_io.h"
#include "tests/support/sample_streams.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kPmtPid = 0x100;
constexpr uint16_t kVideoPid = 0x101;
constexpr uint16_t kAudioPid = 0x102;
constexpr int kFrames = 12;
constexpr size_t kAudioPesBytes = 2000;

ByteVector DtsFrames() {
  std::ifstream in(std::string(TS_SOURCE_DIR) + "/tests/data/codecs/dts_48000_6.dts", std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a DTS Express stream carries: extension substreams (SYNCEXTSSH
// 0x64582025) and no core frame.
ByteVector SubstreamsAlone() {
  ByteVector es(kFrames * kAudioPesBytes, 0x3C);
  for (size_t at = 0; at < es.size(); at += 512) {
    const uint8_t sync[] = {0x64, 0x58, 0x20, 0x25};
    std::copy(sync, sync + 4, es.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return es;
}

// DTS-HD as Blu-ray carries it: each access unit a core frame followed by an
// extension substream.
ByteVector CoreThenSubstream() {
  const ByteVector core = DtsFrames();
  const size_t frame = ((core[5] & 0x03u) << 12 | core[6] << 4 | core[7] >> 4) + 1;  // FSIZE + 1
  ByteVector es;
  const uint8_t substream[] = {0x64, 0x58, 0x20, 0x25};
  for (size_t at = 0; at + frame <= core.size() && es.size() < kFrames * kAudioPesBytes; at += frame) {
    es.insert(es.end(), core.begin() + static_cast<std::ptrdiff_t>(at),
              core.begin() + static_cast<std::ptrdiff_t>(at + frame));
    es.insert(es.end(), substream, substream + 4);
    es.resize(es.size() + 300, 0x3C);
  }
  return es;
}

ByteVector Tagged(const ByteVector& frames) {
  ByteVector es(73 + frames.size(), 'T');
  std::copy(frames.begin(), frames.end(), es.begin() + 73);
  return es;
}

enum class Carriage { kPes, kSections };

struct Case {
  const char* name;
  uint8_t streamType;
  std::vector<Descriptor> descriptors;  // of the audio stream
  std::vector<Descriptor> programDescriptors;
  Carriage carriage;
  ByteVector es;
  bool described;  // as "DTS ", 48 kHz, 6 channels
  bool logged;     // the line of a stream without a core
};

// A video stream, which keeps the program whatever becomes of the audio, and
// the stream under test: its bytes cut into PES packets of 2000 bytes with
// timestamps, or (for sections) into private sections of table_id 0xC6, as
// SCTE-27 carries subtitles.
ByteVector Stream(const Case& c) {
  TsBuilder ts(188);
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x02, kVideoPid}, {c.streamType, kAudioPid, c.descriptors}},
                             c.programDescriptors);
  for (int i = 0; i < kFrames; ++i) {
    const uint64_t pts = 90000 + static_cast<uint64_t>(i) * 3600;
    ByteVector video = VideoHeaderBytes(0x02);
    video.resize(video.size() + 200, 0x33);
    ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(pts).Payload(video));
    const size_t from = static_cast<size_t>(i) * kAudioPesBytes;
    if (from >= c.es.size()) continue;
    const size_t to = std::min(c.es.size(), from + kAudioPesBytes);
    ByteVector chunk(c.es.begin() + static_cast<std::ptrdiff_t>(from), c.es.begin() + static_cast<std::ptrdiff_t>(to));
    if (c.carriage == Carriage::kSections) {
      // table_id, a section_length of 104, 100 bytes of body, a CRC field.
      ByteVector section(3 + 100 + 4, 0x00);
      section[0] = 0xC6;
      section[1] = 0x30;
      section[2] = 104;
      std::copy(chunk.begin(), chunk.begin() + 100, section.begin() + 3);
      ts.Section(kAudioPid, section);
    } else {
      ts.Pes(kAudioPid, PesBuilder().StreamId(0xBD).Pts(pts).Payload(chunk));
    }
  }
  return ts.Bytes();
}

struct LogLines {
  LogLines() { LogSetSink(&Take, this); }
  ~LogLines() { LogSetSink(nullptr, nullptr); }
  static void TS_CALL Take(void* context, const LogChar* line) {
    static_cast<LogLines*>(context)->lines.emplace_back(reinterpret_cast<const char16_t*>(line));
  }
  std::vector<std::u16string> lines;
};

TEST(DtsPayloadCheckTest, StreamsAreDescribedOrLeftOutByTheirFirstPayload) {
  const Descriptor hdmv{0x05, {'H', 'D', 'M', 'V', 0xFF}};
  const Descriptor dtsDescriptor{0x7B, {0x00, 0x10, 0x20, 0x30, 0x40}};
  const Case cases[] = {
      {"0x82 outside Blu-ray, core frames", 0x82, {}, {}, Carriage::kPes, DtsFrames(), true, false},
      {"0x82 outside Blu-ray, DTS-HD with a core", 0x82, {}, {}, Carriage::kPes, CoreThenSubstream(), true, false},
      {"0x82 outside Blu-ray, SCTE-27 sections", 0x82, {}, {}, Carriage::kSections, DtsFrames(), false, false},
      {"0x82 outside Blu-ray, a PES of other bytes", 0x82, {}, {}, Carriage::kPes, ByteVector(30000, 0x3C), false,
       false},
      {"0x82 outside Blu-ray, a tag before the first frame", 0x82, {}, {}, Carriage::kPes, Tagged(DtsFrames()), false,
       false},
      {"0x82 in a Blu-ray program, a tag before the first frame", 0x82, {}, {hdmv}, Carriage::kPes,
       Tagged(DtsFrames()), true, false},
      {"0x06 with a DTS descriptor, a tag before the first frame", 0x06, {dtsDescriptor}, {}, Carriage::kPes,
       Tagged(DtsFrames()), true, false},
      {"0x8A, DTS-HD with a core", 0x8A, {}, {}, Carriage::kPes, CoreThenSubstream(), true, false},
      {"0x8A, extension substreams alone", 0x8A, {}, {}, Carriage::kPes, SubstreamsAlone(), false, true},
      {"0x06 with a DTS descriptor, substreams alone", 0x06, {dtsDescriptor}, {}, Carriage::kPes, SubstreamsAlone(),
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo io(Stream(c));
    LogLines log;
    StdoutCapture capture;  // the table dumps
    DescriptionPtr desc(ProbeFile(io.Callbacks(), nullptr, nullptr));
    capture.Text();
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->programCount, 1);
    const ProgramDesc& program = desc->programs[0];
    EXPECT_EQ(program.videoCount, 1);
    ASSERT_EQ(program.audioCount, c.described ? 1 : 0);
    if (c.described) {
      const StreamDesc& audio = program.audioStreams[0];
      EXPECT_EQ(audio.codecCode, FourCc("DTS "));
      EXPECT_EQ(audio.audioParams[0], 48000u);
      EXPECT_EQ(audio.audioParams[1], 6u);
      EXPECT_EQ(audio.streamFlags, 0u);
    }
    const std::vector<std::u16string> expected =
        c.logged ? std::vector<std::u16string>{u"DTS stream on PID 258 holds no core (DTS-HD LBR): left out"}
                 : std::vector<std::u16string>{};
    EXPECT_EQ(log.lines, expected);
  }
}

// A program whose only stream is left out goes with it; a file left without
// programs is no file the host can play.
TEST(DtsPayloadCheckTest, AProgramLeftWithoutStreamsIsRemoved) {
  TsBuilder ts(188);
  ts.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kAudioPid, {{0x82, kAudioPid}});
  for (int i = 0; i < kFrames; ++i) ts.Section(kAudioPid, {0xC6, 0x30, 0x08, 1, 2, 3, 4, 0, 0, 0, 0});
  MemoryIo io(ts.Bytes());
  StdoutCapture capture;
  DescriptionPtr desc(ProbeFile(io.Callbacks(), nullptr, nullptr));
  capture.Text();
  EXPECT_EQ(desc, nullptr);
}

}  // namespace
