// `tsdemux check` end to end: builder-made recordings with each kind of
// damage at a known place, the report's counts and positions, the exit
// code; and the samples, which are clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ts_builder.h"
#include "tests/tools/tool_runner.h"

namespace {

using nlohmann::json;

constexpr uint16_t kVideoPid = 0x100, kAudioPid = 0x101;
// The cases pick frames by number, up to 80, so this has to stay above that for Find to reach
// them.
constexpr int kFrames = 100;

// Times are ticks of the 90 kHz clock, so the default start is 10 s. The -1 defaults match no
// frame and leave both clocks running evenly.
struct Clock {
  uint64_t start = 900000;
  int damagedVideoFrame = -1;  // its PTS and DTS get bit 30 flipped
  int spliceFrame = -1;        // from this frame on, both clocks run 20 s later
};

// A PAT, a PMT and 100 frames of H.264 video (700 bytes, PTS and DTS) and
// MPEG audio (150 bytes), each frame's packets of the two PIDs interleaved
// one by one; the transport packets one by one, 188 bytes each.
std::vector<ByteVector> Recording(const Clock& clock = {}) {
  TsBuilder ts(188);
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, kAudioPid, {{0x1B, kVideoPid}, {0x04, kAudioPid}});
  for (int frame = 0; frame < kFrames; ++frame) {
    // 3600 ticks are 40 ms, so the frames run at 25 per second and frame 5 lies 0.2 s after the
    // first.
    uint64_t t = clock.start + 3600 * static_cast<uint64_t>(frame);
    // Changing t before the video time is taken from it moves both PIDs by the same 1800000 ticks.
    if (clock.spliceFrame >= 0 && frame >= clock.spliceFrame) t += 20 * 90000;
    uint64_t video = t;
    // Audio keeps t. For frame 60, t is 900000 + 216000 = 1116000, whose bit 30 is clear, so the
    // video DTS and the PTS derived from it land 2^30 ticks, over three hours, ahead for that
    // single frame.
    if (frame == clock.damagedVideoFrame) video ^= uint64_t{1} << 30;
    // A video PES is 19 header bytes plus 700, so 719: three packets of 184 bytes and a stuffed
    // one of 167. An audio PES is 14 + 150 = 164 bytes, one packet. A frame therefore lies as
    // video, audio, video, video, video, and frame f starts at packet 2 + 5 * f, behind the PAT
    // and the PMT.
    ts.Interleave(
        {TsBuilder::PesPackets(kVideoPid, PesBuilder().StreamId(0xE0).Pts(video + 3600).Dts(video).PayloadBytes(700)),
         TsBuilder::PesPackets(kAudioPid, PesBuilder().StreamId(0xC0).Pts(t).PayloadBytes(150))});
  }
  const ByteVector bytes = ts.Bytes();
  std::vector<ByteVector> packets;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188)
    packets.emplace_back(bytes.begin() + at, bytes.begin() + at + 188);
  return packets;
}

// The PID is 13 bits wide. The top three bits of byte 1 are flags, among them the payload start
// bit, and must be masked off: bytes 0x41 0x00 give 0x100.
uint16_t PidOf(const ByteVector& p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// The index of packet `k` (0: the one that starts it) of PES `pes` (from 0)
// of `pid`.
int Find(const std::vector<ByteVector>& packets, uint16_t pid, int pes, int k = 0) {
  // Starting at -1 makes the first packet with the start flag PES 0; packets of the PID before it
  // belong to no PES.
  int starts = -1;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (PidOf(packets[i]) != pid) continue;
    if (packets[i][1] & 0x40) ++starts;
    // k counts down only on packets of the wanted PES, since the left side is tested first. If
    // that PES has too few packets, starts moves on and the result is -1. Callers use the result
    // as an index unchecked, so pes and k must exist.
    if (starts == pes && k-- == 0) return static_cast<int>(i);
  }
  return -1;
}

// Holds as long as nothing but whole packets lies in front. With junk written before packet
// `index`, this is the offset of the first junk byte.
int64_t Offset(int index) { return static_cast<int64_t>(index) * 188; }

// junkBefore maps a packet index to the number of junk bytes written in front of that packet. The
// stream is closed on return, so the file is complete when the caller passes the path to the tool.
std::string WriteRecording(const std::vector<ByteVector>& packets, const std::map<int, int>& junkBefore = {}) {
  // Counts over all calls in the process, so two recordings never share a file name.
  static int serial = 0;
  const std::string path = MakeTempFolder("check") + "/recording" + std::to_string(serial++) + ".ts";
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < packets.size(); ++i) {
    auto junk = junkBefore.find(static_cast<int>(i));
    // 0x5A differs from the sync byte 0x47, so the junk cannot look like a packet start.
    if (junk != junkBefore.end()) out << std::string(static_cast<size_t>(junk->second), '\x5A');
    out.write(reinterpret_cast<const char*>(packets[i].data()), 188);
  }
  return path;
}

struct Position {
  std::string kind;
  int pid;  // -1: none
  int64_t offset;
  bool operator==(const Position& o) const { return kind == o.kind && pid == o.pid && offset == o.offset; }
};

// Lets a failed comparison of positions print readable values instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Position& p) {
  return out << "{" << p.kind << " pid " << p.pid << " at " << p.offset << "}";
}

struct Checked {
  int exitCode;
  json report;
  std::vector<Position> positions;
};

Checked Check(const std::string& path) {
  const ToolRun run = RunTool({"check", path, "--json"});
  // With exceptions turned off, output that is not JSON gives a discarded value, which is reported
  // below along with what the tool printed.
  Checked c{run.exitCode, json::parse(run.out, nullptr, false), {}};
  EXPECT_FALSE(c.report.is_discarded()) << run.out << run.err;
  // EXPECT_FALSE does not end the function, so this return keeps the lookups below away from a
  // value that is no object.
  if (c.report.is_discarded()) return c;
  // The order of the report is kept, and the vectors are later compared element by element, so a
  // case must list its findings in that order.
  for (const json& p : c.report["first_positions"])
    c.positions.push_back({p["kind"], p["pid"].is_null() ? -1 : p["pid"].get<int>(), p["offset_bytes"]});
  return c;
}

// ExpectCounts looks at these names alone: a count that a case expects but that is missing here
// would not be compared.
const char* const kCounts[] = {"continuity_errors",      "packets_lost",   "duplicates_dropped", "scrambled_packets",
                               "pes_headers_not_parsed", "sync_losses",    "sync_bytes_skipped", "timestamp_joins",
                               "timestamps_damaged",     "timestamp_wraps"};

// The file's counts other than the packets: `expected` names the ones that are not 0.
void ExpectCounts(const json& report, const std::map<std::string, int64_t>& expected) {
  // Going through the full list rather than through `expected` also catches damage counted under a
  // wrong kind, as each count not named must be 0.
  for (const char* field : kCounts) {
    const auto it = expected.find(field);
    EXPECT_EQ(report[field].get<int64_t>(), it == expected.end() ? 0 : it->second) << field;
  }
}

TEST(CheckTest, EachKindOfDamageIsCountedWhereItIs) {
  // Each video PES is 4 packets: its start, then 3 with an adaptation field
  // only in the last.
  struct Case {
    const char* name;
    // Edits the recording's packets, writes the file and says where the
    // findings lie.
    std::function<std::string(std::vector<ByteVector>&, std::vector<Position>&)> make;
    // 1 when the report must say damaged, 0 otherwise; joins and an announced counter jump are
    // findings or changes that leave it at 0.
    int exitCode;
    std::map<std::string, int64_t> counts;
  };
  const std::vector<Case> cases = {
      {"clean", [](std::vector<ByteVector>& p, std::vector<Position>&) { return WriteRecording(p); }, 0, {}},
      // A copy right behind its packet; and a packet lost, with a copy of
      // the one behind the loss: the copies go, the loss stays.
      {"duplicates, alone and next to a loss",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         // Packet 29 (2 + 5 * 5 + 2), so the copy becomes packet 30, at byte 5640.
         const int copied = Find(p, kVideoPid, 5, 1);
         p.insert(p.begin() + copied + 1, p[static_cast<size_t>(copied)]);
         at.push_back({"duplicate_dropped", kVideoPid, Offset(copied + 1)});
         p.erase(p.begin() + Find(p, kVideoPid, 20, 1));
         // After the erase the same search finds the former third packet, now at index 105. Its
         // counter is 2 ahead of the PES start, so one packet is lost. Edits go from front to
         // back, which keeps the offsets already noted true.
         const int behind = Find(p, kVideoPid, 20, 1);
         p.insert(p.begin() + behind + 1, p[static_cast<size_t>(behind)]);
         at.push_back({"continuity_error", kVideoPid, Offset(behind)});
         at.push_back({"duplicate_dropped", kVideoPid, Offset(behind + 1)});
         return WriteRecording(p);
       },
       1,
       {{"duplicates_dropped", 2}, {"continuity_errors", 1}, {"packets_lost", 1}}},
      {"three packets lost",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         // Each erase moves the next packet of the PES into place 1, so the same search removes
         // all three behind the start. The gap shows only at the next video packet, the start of
         // PES 21, whose counter is 4 ahead instead of 1.
         for (int i = 0; i < 3; ++i) p.erase(p.begin() + Find(p, kVideoPid, 20, 1));
         at.push_back({"continuity_error", kVideoPid, Offset(Find(p, kVideoPid, 21))});
         return WriteRecording(p);
       },
       1,
       {{"continuity_errors", 1}, {"packets_lost", 3}}},
      // The counter goes on 5 further from a packet that announces it.
      {"counter jump with discontinuity_indicator",
       [](std::vector<ByteVector>& p, std::vector<Position>&) {
         const int from = Find(p, kVideoPid, 30, 3);
         // Byte 5 holds the adaptation field's flags only in a packet that has such a field, which
         // is why the last packet of the PES is chosen; elsewhere this would change payload.
         p[static_cast<size_t>(from)][5] |= 0x80;
         // Every later video packet is shifted too, modulo 16 and with the upper four bits kept,
         // so the counter jumps once and then runs on evenly.
         for (size_t i = static_cast<size_t>(from); i < p.size(); ++i)
           if (PidOf(p[i]) == kVideoPid) p[i][3] = static_cast<uint8_t>((p[i][3] & 0xF0) | ((p[i][3] + 5) & 0x0F));
         return WriteRecording(p);
       },
       0,
       {}},
      {"counter jump without it",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         const int from = Find(p, kVideoPid, 30, 3);
         for (size_t i = static_cast<size_t>(from); i < p.size(); ++i)
           if (PidOf(p[i]) == kVideoPid) p[i][3] = static_cast<uint8_t>((p[i][3] & 0xF0) | ((p[i][3] + 5) & 0x0F));
         // The counter is 6 ahead of the packet before instead of 1, which reads as 5 packets
         // lost.
         at.push_back({"continuity_error", kVideoPid, Offset(from)});
         return WriteRecording(p);
       },
       1,
       {{"continuity_errors", 1}, {"packets_lost", 5}}},
      {"scrambled packets",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         for (int pes : {10, 11, 12}) {
           const int i = Find(p, kAudioPid, pes);
           // Sets transport_scrambling_control from 0 to 2. Each audio PES is one packet, so three
           // PES give three scrambled packets.
           p[static_cast<size_t>(i)][3] |= 0x80;
           at.push_back({"scrambled", kAudioPid, Offset(i)});
         }
         return WriteRecording(p);
       },
       1,
       {{"scrambled_packets", 3}}},
      {"a PES header without its start code",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         const int i = Find(p, kVideoPid, 50);
         // The first packet of a PES has no adaptation field here, so its payload starts at byte 4
         // and the 0x01 of the start code is at byte 6.
         p[static_cast<size_t>(i)][4 + 2] = 0x00;  // 00 00 00 E0
         at.push_back({"pes_header_not_parsed", kVideoPid, Offset(i)});
         return WriteRecording(p);
       },
       1,
       {{"pes_headers_not_parsed", 1}}},
      {"junk between packets",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         const int i = Find(p, kVideoPid, 20, 2);
         // The loss is placed at the first junk byte, not at the packet behind it. No packet is
         // missing, so the continuity counts stay 0.
         at.push_back({"sync_loss", -1, Offset(i)});
         return WriteRecording(p, {{i, 50}});
       },
       1,
       {{"sync_losses", 1}, {"sync_bytes_skipped", 50}}},
      {"junk with no packet start behind it",
       [](std::vector<ByteVector>& p, std::vector<Position>& at) {
         const int i = Find(p, kVideoPid, 80);
         p.resize(static_cast<size_t>(i));
         // 1128 bytes without a single 0x47 up to the end of the file. Expected is a stop where
         // they begin, not a sync loss, so the counts stay 0 while the exit code is 1.
         for (int k = 0; k < 6; ++k) p.push_back(ByteVector(188, 0x5A));
         at.push_back({"reading_stopped", -1, Offset(i)});
         return WriteRecording(p);
       },
       1,
       {}},
      {"a damaged timestamp",
       [](std::vector<ByteVector>&, std::vector<Position>& at) {
         Clock c;
         c.damagedVideoFrame = 60;
         const std::vector<ByteVector> p = Recording(c);
         // One finding is expected: the return to the normal clock at frame 61 must not count as a
         // second one.
         at.push_back({"timestamp_damaged", kVideoPid, Offset(Find(p, kVideoPid, 60))});
         return WriteRecording(p);
       },
       1,
       {{"timestamps_damaged", 1}}},
      {"a join",
       [](std::vector<ByteVector>&, std::vector<Position>& at) {
         Clock c;
         c.spliceFrame = 60;
         const std::vector<ByteVector> p = Recording(c);
         // Each PID reports the join at its own first packet of frame 60, video at packet 302 and
         // audio right behind it at 303.
         at.push_back({"timestamp_join", kVideoPid, Offset(Find(p, kVideoPid, 60))});
         at.push_back({"timestamp_join", kAudioPid, Offset(Find(p, kAudioPid, 60))});
         return WriteRecording(p);
       },
       0,
       {{"timestamp_joins", 2}}},
      {"the clock's wrap",
       [](std::vector<ByteVector>&, std::vector<Position>& at) {
         Clock c;
         c.start = (uint64_t{1} << 32) - 3600 * 50 + 1800;
         const std::vector<ByteVector> p = Recording(c);
         at.push_back({"timestamp_wrap", kVideoPid, Offset(Find(p, kVideoPid, 50))});
         at.push_back({"timestamp_wrap", kAudioPid, Offset(Find(p, kAudioPid, 50))});
         return WriteRecording(p);
       },
       0,
       {{"timestamp_wraps", 2}}},
  };

  const std::vector<ByteVector> clean = Recording();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so no damage carries over to the next one.
    std::vector<ByteVector> packets = clean;
    std::vector<Position> positions;
    // make runs before Check is entered, and it also fills `positions` for the comparison below.
    const Checked checked = Check(c.make(packets, positions));
    EXPECT_EQ(checked.exitCode, c.exitCode);
    EXPECT_EQ(checked.report["damaged"], c.exitCode == 1);
    ExpectCounts(checked.report, c.counts);
    EXPECT_EQ(checked.positions, positions);
  }
}

// ffmpeg's samples are clean, except those cut together from recordings: at
// a cut every PID's counter breaks and both clocks jump.
TEST(CheckTest, TheSamplesAreCleanButTheSplice) {
  for (const char* sample : {"h264_aac.ts", "mpeg2_mp2.ts", "mpeg2_mp2_204.ts", "h264_ac3.m2ts", "two_programs.ts",
                             "audio_only.ts", "pts_only.ts", "long.ts", "h264_ac3_dvb.ts", "h264_dts.m2ts"}) {
    SCOPED_TRACE(sample);
    const Checked checked = Check(SamplePath(sample));
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.report["damaged"], false);
    ExpectCounts(checked.report, {});
    EXPECT_TRUE(checked.positions.empty());
    // The packets of all PIDs times the packet size, framing bytes included, must give the file
    // size, so a packet left out or counted twice shows.
    int64_t packets = 0;
    for (const json& pid : checked.report["pids"]) packets += pid["packets"].get<int64_t>();
    EXPECT_EQ(packets * checked.report["packet_size_bytes"].get<int64_t>(),
              checked.report["file_size_bytes"].get<int64_t>());
  }
  const Checked spliced = Check(SamplePath("spliced.ts"));
  // The broken counters cause this exit code; timestamp joins alone leave it at 0, as the join
  // case above shows.
  EXPECT_EQ(spliced.exitCode, 1);
  EXPECT_EQ(spliced.report["timestamp_joins"], 2);
  EXPECT_EQ(spliced.report["continuity_errors"], 5);
  // Three parts, the last joined on with its counters going on.
  const Checked joined = Check(SamplePath("joined.ts"));
  EXPECT_EQ(joined.exitCode, 1);
  EXPECT_EQ(joined.report["timestamp_joins"], 4);
  EXPECT_EQ(joined.report["continuity_errors"], 5 * 2);
}

TEST(CheckTest, TheTextSaysAtAGlanceWhetherAndWhere) {
  const ToolRun clean = RunTool({"check", SamplePath("h264_aac.ts")});
  EXPECT_EQ(clean.exitCode, 0);
  // Only the first line is compared. 121260 bytes are 645 packets of 188.
  EXPECT_EQ(clean.out.substr(0, clean.out.find('\n')), "h264_aac.ts: 188-byte packets, 121260 bytes: no damage found");
  EXPECT_EQ(clean.out.find("first positions"), std::string::npos);

  std::vector<ByteVector> p = Recording();
  const int copied = Find(p, kVideoPid, 5, 1);
  p.insert(p.begin() + copied + 1, p[static_cast<size_t>(copied)]);
  // Sets both scrambling bits. The search runs after the insert, so it already allows for the
  // packet that was added.
  p[static_cast<size_t>(Find(p, kAudioPid, 7))][3] |= 0xC0;
  const ToolRun damaged = RunTool({"check", WriteRecording(p)});
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_NE(damaged.out.find(": damaged\n"), std::string::npos) << damaged.out;
  char line[120];
  // The offset is padded to 12 columns as in the tool's table. The time is that of frame 5: 5 *
  // 3600 = 18000 ticks, 0.2 s after the start.
  std::snprintf(line, sizeof line,
                "first positions:\n  duplicate dropped      PID 256 (0x0100)   byte %12lld, 0.200 s\n",
                static_cast<long long>(Offset(copied + 1)));
  EXPECT_NE(damaged.out.find(line), std::string::npos) << damaged.out;
  EXPECT_NE(damaged.out.find("  scrambled packet       PID 257 (0x0101)"), std::string::npos) << damaged.out;
}

TEST(CheckTest, AFileThatIsNoTransportStreamIsSaidSo) {
  const std::string path = MakeTempFolder("check") + "/text.ts";
  // The temporary stream is closed at the end of this statement, before the tool opens the file.
  // The letter x is 0x78, so the text holds no sync byte.
  std::ofstream(path) << std::string(5000, 'x');
  const ToolRun run = RunTool({"check", path});
  EXPECT_EQ(run.exitCode, 1);
  // Exit code 1 also stands for a damaged recording; the empty standard output and the message on
  // the error stream tell the two apart.
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("tsdemux: " + path + ": "), std::string::npos) << run.err;
}

}  // namespace
