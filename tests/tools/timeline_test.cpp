// `tsdemux timeline` end to end: a well-formed SVG (librsvg renders it), one
// band per stream in the description's order, bit-rate totals that are
// extract's byte counts, and marks exactly where the delivery and the file's
// own timestamps say the clock jumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ts_builder.h"
#include "tests/tools/tool_runner.h"

namespace {

struct Band {
  int64_t pid = 0;
  std::string kind, codec;
  int64_t payloadBytes = 0, packets = 0;
  std::set<int64_t> corrected, jumps;  // packet indexes of the marks
};

std::vector<Band> Bands(const std::string& svg) {
  std::vector<Band> bands;
  const std::regex band(
      R"re(<g class="band" data-pid="(\d+)" data-kind="(\w+)" data-codec="([^"]*)" data-payload-bytes="(\d+)" data-packets="(\d+)">)re");
  const std::regex mark(R"re(<circle class="(corrected|jump)" data-packet="(\d+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), band), end; it != end; ++it) {
    Band b;
    b.pid = std::stoll((*it)[1]);
    b.kind = (*it)[2];
    b.codec = (*it)[3];
    b.payloadBytes = std::stoll((*it)[4]);
    b.packets = std::stoll((*it)[5]);
    const size_t from = static_cast<size_t>(it->position() + it->length());
    const std::string body = svg.substr(from, svg.find("</g>", from) - from);
    for (std::sregex_iterator m(body.begin(), body.end(), mark); m != std::sregex_iterator(); ++m)
      ((*m)[1] == "corrected" ? b.corrected : b.jumps).insert(std::stoll((*m)[2]));
    bands.push_back(b);
  }
  return bands;
}

// Runs the timeline into a fresh folder; the SVG's text, or a failure.
std::string Timeline(const std::vector<std::string>& extra, const std::string& input) {
  const std::string output = MakeTempFolder("timeline") + "/out.svg";
  std::vector<std::string> arguments = {"timeline", input, "-o", output};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return ReadFileBytes(output);
}

// librsvg parses the file as XML and renders it: a broken file fails.
void ExpectRenders(const std::string& svg) {
  const std::string folder = MakeTempFolder("render");
  std::ofstream(folder + "/in.svg", std::ios::binary) << svg;
  const std::string command = "rsvg-convert -o '" + folder + "/out.png' '" + folder + "/in.svg' 2>'" + folder + "/err'";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(folder + "/err");
  EXPECT_EQ(ReadFileBytes(folder + "/out.png").substr(0, 4), "\x89PNG");
}

// A timestamped packet as delivered or as it stands in the file: the DTS, or
// the PTS where there is none, in 100 ns.
using TimestampsByIndex = std::map<int64_t, int64_t>;

// Mode 0's delivery of every PID, from `packets --csv`.
std::map<int64_t, TimestampsByIndex> DeliveredTimestamps(const std::string& input) {
  ToolRun run = RunTool({"packets", input, "--csv"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<int64_t, TimestampsByIndex> byPid;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, ',')) f.push_back(field);
    const std::string& plotted = !f[5].empty() ? f[5] : f[3];
    if (!plotted.empty()) byPid[std::stoll(f[1])][std::stoll(f[0])] = std::stoll(plotted);
  }
  return byPid;
}

int64_t Units(uint64_t ticks) { return static_cast<int64_t>(static_cast<double>(ticks) / 90000.0 * 10000000.0 + 0.5); }

uint64_t Ticks32(const uint8_t* p) {
  const uint64_t t = (static_cast<uint64_t>((p[0] >> 1) & 7) << 30) | (static_cast<uint64_t>(p[1]) << 22) |
                     (static_cast<uint64_t>(p[2] >> 1) << 15) | (static_cast<uint64_t>(p[3]) << 7) | (p[4] >> 1);
  return t & 0xFFFFFFFFu;  // the plug-in keeps the low 32 bits
}

// The PES header timestamps of a file of 188-byte packets as the file holds
// them, read here without the plug-in; headers within one packet only.
std::map<int64_t, TimestampsByIndex> FileTimestamps(const std::string& text) {
  std::map<int64_t, TimestampsByIndex> byPid;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at + 188 <= text.size(); at += 188) {
    const uint8_t* p = bytes + at;
    if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10)) continue;
    size_t payload = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    if (payload + 19 > 188) continue;
    const uint8_t* pes = p + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] < 0xC0 || pes[3] > 0xEF) continue;
    const int flags = pes[7] >> 6;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    if (flags == 3)
      byPid[pid][static_cast<int64_t>(at / 188)] = Units(Ticks32(pes + 14));
    else if (flags == 2)
      byPid[pid][static_cast<int64_t>(at / 188)] = Units(Ticks32(pes + 9));
  }
  return byPid;
}

// Packets whose step from the one before exceeds 2.9 s either way.
std::set<int64_t> StepsOver29(const TimestampsByIndex& series) {
  std::set<int64_t> steps;
  for (auto it = series.begin(); it != series.end() && std::next(it) != series.end(); ++it) {
    const int64_t step = std::next(it)->second - it->second;
    if (step > 29000000 || step < -29000000) steps.insert(std::next(it)->first);
  }
  return steps;
}

// Packets where delivered minus the file's timestamp changes: where the read
// path's offset for the PID changed, that is where it corrected a jump.
std::set<int64_t> OffsetChanges(const TimestampsByIndex& delivered, const TimestampsByIndex& inFile) {
  std::set<int64_t> changes;
  int64_t offset = 0;
  for (const auto& [index, timestamp] : delivered) {
    auto raw = inFile.find(index);
    if (raw == inFile.end()) continue;
    if (timestamp - raw->second != offset) changes.insert(index);
    offset = timestamp - raw->second;
  }
  return changes;
}

const char* const kSamples[] = {"h264_aac.ts",   "mpeg2_mp2.ts", "mpeg2_mp2_204.ts", "h264_ac3.m2ts", "two_programs.ts",
                                "audio_only.ts", "pts_only.ts",  "long.ts",          "spliced.ts",    "joined.ts"};

TEST(TimelineTest, EverySampleRendersWithABandPerStreamAndExtractsByteCounts) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    const std::string svg = Timeline({}, SamplePath(sample));
    ExpectRenders(svg);
    const std::vector<Band> bands = Bands(svg);

    ToolRun info = RunTool({"info", "--json", SamplePath(sample)});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const nlohmann::json description = nlohmann::json::parse(info.out);
    std::vector<int64_t> pids;
    for (const auto& program : description["programs"])
      for (const auto& stream : program["streams"]) pids.push_back(stream["pid"].get<int64_t>());
    std::vector<int64_t> drawn;
    for (const Band& b : bands) drawn.push_back(b.pid);
    EXPECT_EQ(drawn, pids);

    const std::string folder = MakeTempFolder("extract");
    ToolRun extract = RunTool({"extract", SamplePath(sample), "-o", folder});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    std::istringstream lines(extract.out);
    std::string line;
    size_t checked = 0;
    while (std::getline(lines, line)) {
      long long bytes = 0, packets = 0, pid = 0;
      ASSERT_EQ(std::sscanf(line.substr(line.find(": ") + 2).c_str(), "%lld bytes from %lld packets of PID %lld",
                            &bytes, &packets, &pid),
                3)
          << line;
      for (const Band& b : bands)
        if (b.pid == pid) {
          EXPECT_EQ(b.payloadBytes, bytes) << line;
          EXPECT_EQ(b.packets, packets) << line;
          ++checked;
        }
    }
    EXPECT_EQ(checked, bands.size());
  }
}

// The splice: every stream's clock jumps 20 s forward at the first PES of the
// second recording. The read path corrects that, so the delivered steps stay
// small; the marks are exactly the packets where the file's own step exceeds
// 2.9 s, and where delivered minus file timestamp changes.
TEST(TimelineTest, MarksTheCorrectedJumpsOfTheSplice) {
  const std::string input = SamplePath("spliced.ts");
  const std::vector<Band> bands = Bands(Timeline({}, input));
  const auto delivered = DeliveredTimestamps(input);
  const auto inFile = FileTimestamps(ReadFileBytes(input));
  ASSERT_EQ(bands.size(), 2u);
  for (const Band& b : bands) {
    SCOPED_TRACE(b.pid);
    const std::set<int64_t> jumpsInFile = StepsOver29(inFile.at(b.pid));
    EXPECT_EQ(jumpsInFile.size(), 1u);
    EXPECT_EQ(b.corrected, jumpsInFile);
    EXPECT_EQ(b.corrected, OffsetChanges(delivered.at(b.pid), inFile.at(b.pid)));
    EXPECT_EQ(b.jumps, StepsOver29(delivered.at(b.pid)));
    EXPECT_TRUE(b.jumps.empty());
  }
}

// A clock that wraps: the low 32 bits of the 90 kHz clock, which the plug-in
// keeps, run over 2^32 at frame 25 of both streams, and the read path
// corrects that (orange). The video's PTS equals its DTS, so that both wrap
// in the same PES header (and none is 0xFFFFFFFF, the plug-in's "none"). At frame 50 the video alone jumps 10 s on: no
// timestamp of the audio, the program's reference, lies near the new time,
// so the read path leaves the jump as it is (red). The marks are where the
// delivery and the file's own timestamps put them.
TEST(TimelineTest, MarksAWrapCorrectedAndAJumpLeftAsItIs) {
  TsBuilder ts(188);
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x101, {{0x1B, 0x100}, {0x04, 0x101}});
  const uint64_t base = 0xFFFFFFFFull - 90000 + 1800;
  for (int frame = 0; frame < 80; ++frame) {
    const uint64_t t = base + 3600 * static_cast<uint64_t>(frame);
    const uint64_t video = t + (frame >= 50 ? 90000 * 10 : 0);
    ts.Pes(0x100, PesBuilder().StreamId(0xE0).Pts(video).Dts(video).PayloadBytes(300));
    ts.Pes(0x101, PesBuilder().StreamId(0xC0).Pts(t).PayloadBytes(150));
  }
  const ByteVector bytes = ts.Bytes();
  const std::string input = MakeTempFolder("input") + "/jump.ts";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  const std::string svg = Timeline({}, input);
  ExpectRenders(svg);
  const std::vector<Band> bands = Bands(svg);
  const auto delivered = DeliveredTimestamps(input);
  const auto inFile = FileTimestamps(ReadFileBytes(input));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].pid, 0x100);
  EXPECT_EQ(bands[1].pid, 0x101);
  for (const Band& b : bands) {
    SCOPED_TRACE(b.pid);
    EXPECT_EQ(b.corrected, OffsetChanges(delivered.at(b.pid), inFile.at(b.pid)));
    EXPECT_EQ(b.jumps, StepsOver29(delivered.at(b.pid)));
    // Both streams wrap; every mark is at a jump of the file.
    EXPECT_FALSE(b.corrected.empty());
    const std::set<int64_t> jumpsInFile = StepsOver29(inFile.at(b.pid));
    for (int64_t index : b.corrected) EXPECT_EQ(jumpsInFile.count(index), 1u) << index;
    for (int64_t index : b.jumps) EXPECT_EQ(jumpsInFile.count(index), 1u) << index;
  }
  EXPECT_EQ(bands[0].jumps.size(), 1u);
  EXPECT_TRUE(bands[1].jumps.empty());
}

TEST(TimelineTest, OnlyTheChosenStreamsAndTheDefaultOutputName) {
  const std::vector<Band> bands = Bands(Timeline({"--pid", "0x103", "--pid", "258"}, SamplePath("two_programs.ts")));
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].pid, 258);
  EXPECT_EQ(bands[1].pid, 259);

  const std::string folder = MakeTempFolder("default");
  const std::string command = "cd '" + folder + "' && '" + TSDEMUX_PATH + "' timeline '" + SamplePath("h264_aac.ts") +
                              "' >'" + folder + "/out.txt'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(folder + "/out.txt"), "h264_aac.svg: the timeline of 2 streams\n");
  EXPECT_EQ(Bands(ReadFileBytes(folder + "/h264_aac.svg")).size(), 2u);
}

}  // namespace
