// The host tool end to end on the samples: its description against the
// committed expected output and against ffprobe's view of the same files,
// its extracted streams against ffmpeg's, its seeks, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ts_builder.h"
#include "tests/tools/sha256.h"
#include "tests/tools/tool_runner.h"

namespace {

using nlohmann::json;

const char* const kSamples[] = {"h264_aac.ts",     "mpeg2_mp2.ts",  "mpeg2_mp2_204.ts", "h264_ac3.m2ts",
                                "two_programs.ts", "audio_only.ts", "pts_only.ts",      "long.ts",
                                "h264_ac3_dvb.ts", "h264_dts.m2ts", "spliced.ts",       "joined.ts",
                                "h264_aac_rtp.ts", "h264_ac3_tag.ts"};

json ReadJson(const std::string& path) {
  std::string text = ReadFileBytes(path);
  return json::parse(text, nullptr, /*allow_exceptions=*/false);
}

json Golden(const std::string& sample) { return ReadJson(SamplePath("golden/" + sample + ".ffprobe.json")); }

// 90 kHz ticks as 100 ns units, rounded as the plug-in rounds them.
int64_t Units(int64_t ticks) { return static_cast<int64_t>(static_cast<double>(ticks) / 90000.0 * 10000000.0 + 0.5); }

// Compares two JSON values; numbers within a relative 1e-9, so that the
// last bit of a double does not matter.
void ExpectJsonNear(const json& want, const json& got, const std::string& path) {
  if (want.is_number() && got.is_number()) {
    double a = want.get<double>(), b = got.get<double>();
    EXPECT_LE(std::fabs(a - b), 1e-9 * std::max(1.0, std::fabs(a))) << path << ": want " << want << ", got " << got;
    return;
  }
  ASSERT_EQ(want.type(), got.type()) << path << ": want " << want << ", got " << got;
  if (want.is_object()) {
    for (auto it = want.begin(); it != want.end(); ++it) {
      ASSERT_TRUE(got.contains(it.key())) << path << ": no field " << it.key();
      ExpectJsonNear(it.value(), got[it.key()], path + "." + it.key());
    }
    for (auto it = got.begin(); it != got.end(); ++it)
      EXPECT_TRUE(want.contains(it.key())) << path << ": unexpected field " << it.key();
  } else if (want.is_array()) {
    ASSERT_EQ(want.size(), got.size()) << path;
    for (size_t i = 0; i < want.size(); ++i) ExpectJsonNear(want[i], got[i], path + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(want, got) << path;
  }
}

json InfoJson(const std::string& sample) {
  ToolRun run = RunTool({"info", "--json", SamplePath(sample)});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return json::parse(run.out, nullptr, false);
}

const json* StreamOfPid(const json& info, int64_t pid) {
  for (const json& program : info["programs"])
    for (const json& stream : program["streams"])
      if (stream["pid"] == pid) return &stream;
  return nullptr;
}

// Lines of `packets --csv`, split into fields.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// Samples joined from recordings whose clocks differ.
bool IsJoined(const std::string& sample) { return sample == "spliced.ts" || sample == "joined.ts"; }

// Seconds from the first to the last decode time (the DTS, or the PTS without
// one) that `packets` delivers for the PID.
double DeliveredSpan(const std::string& sample, int64_t pid) {
  const ToolRun run = RunTool({"packets", SamplePath(sample), "--pid", std::to_string(pid), "--csv"});
  int64_t first = -1, last = -1;
  for (const std::vector<std::string>& row : CsvRows(run.out)) {
    if (row.size() < 7) continue;
    const std::string& time = !row[5].empty() ? row[5] : row[3];
    if (time.empty()) continue;
    last = std::stoll(time);
    if (first == -1) first = last;
  }
  return static_cast<double>(last - first) / 10000000.0;
}

std::string WriteTempFile(const std::string& name, const std::string& bytes) {
  std::string path = MakeTempFolder("input") + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A sample's 188-byte packets without those of one PID.
std::string WithoutPid(const std::string& bytes, int pid) {
  std::string kept;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    int packetPid = ((static_cast<uint8_t>(bytes[at + 1]) & 0x1F) << 8) | static_cast<uint8_t>(bytes[at + 2]);
    if (packetPid != pid) kept.append(bytes, at, 188);
  }
  return kept;
}

// A file whose streams carry timestamps but no codec headers, so that the
// decoder manager finds no parameter, beside PMT entries that the plug-in
// does not describe: HEVC (0x24) and private data without a descriptor
// (0x06) in program 1, an AC-3 stream (0x81) without a single PES packet,
// a program 2 that holds only an SCTE-35 stream (0x86), and a program 3
// whose PMT shares program 1's PID.
std::string FileWithUnknownsAndLeftOutStreams(int packetSize = 188) {
  TsBuilder ts(packetSize);
  ts.Pat({{1, 0x1000}, {2, 0x1001}, {3, 0x1000}});
  ts.Pmt(0x1000, 1, 0x100, {{0x1B, 0x100}, {0x0F, 0x101}, {0x24, 0x102}, {0x06, 0x103}, {0x81, 0x104}});
  ts.Pmt(0x1001, 2, 0x200, {{0x86, 0x200}});
  ts.Pmt(0x1000, 3, 0x300, {{0x1B, 0x300}});
  for (int frame = 0; frame < 100; ++frame) {
    const uint64_t dts = 900000 + 3600 * static_cast<uint64_t>(frame);
    ts.Pes(0x100, PesBuilder().Pts(dts + 3600).Dts(dts).PayloadBytes(300));
    ts.Pes(0x300, PesBuilder().Pts(dts + 3600).Dts(dts).PayloadBytes(300));
    ts.Pes(0x101, PesBuilder().StreamId(0xC0).Pts(dts + 1800).PayloadBytes(100));
    ts.Pes(0x102, PesBuilder().Pts(dts).PayloadBytes(100));
    ts.Pes(0x103, PesBuilder().StreamId(0xBD).Pts(dts).PayloadBytes(100));
  }
  const ByteVector bytes = ts.Bytes();
  return WriteTempFile("unknowns-" + std::to_string(packetSize) + ".ts", std::string(bytes.begin(), bytes.end()));
}

TEST(TsdemuxTest, InfoSaysWhatItDoesNotKnowAndWhatItLeavesOut) {
  const std::string input = FileWithUnknownsAndLeftOutStreams();
  ToolRun text = RunTool({"info", input});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* line : {
           "sum of the stated stream bit rates unknown\n",
           "    size unknown, frame rate unknown, bit rate unknown\n",
           ", frame count unknown, flags 0\n",
           "    sample rate unknown, channels unknown, bit rate unknown\n",
           "left out: PID 258 (0x0102) of program 1, stream type 0x24: outside the host's codec vocabulary\n",
           "left out: PID 259 (0x0103) of program 1, stream type 0x06: outside the host's codec vocabulary\n",
           "left out: PID 260 (0x0104) of program 1, stream type 0x81: no timestamps\n",
           "left out: PID 512 (0x0200) of program 2, stream type 0x86: outside the host's codec vocabulary\n",
           "left out: PID 768 (0x0300) of program 3, stream type 0x1b: its PMT PID is an earlier program's\n",
       })
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin:\n" << text.out;
  EXPECT_EQ(text.out.find(" 0 bit/s"), std::string::npos) << text.out;

  ToolRun run = RunTool({"info", "--json", input});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const json info = json::parse(run.out, nullptr, false);
  ASSERT_EQ(info["programs"].size(), 1u) << run.out;
  EXPECT_TRUE(info["bit_rate_bits_per_second"].is_null());
  EXPECT_GT(info["average_bit_rate_bits_per_second"].get<int64_t>(), 0);
  EXPECT_EQ(info["path"], input);
  const json& streams = info["programs"][0]["streams"];
  ASSERT_EQ(streams.size(), 2u) << info.dump(2);
  for (const char* field : {"width", "height", "frame_rate_per_second", "frame_count", "bit_rate_bits_per_second"})
    EXPECT_TRUE(streams[0][field].is_null()) << field << ": " << streams[0].dump(2);
  for (const char* field : {"sample_rate_hz", "channels", "bit_rate_bits_per_second"})
    EXPECT_TRUE(streams[1][field].is_null()) << field << ": " << streams[1].dump(2);
  const json leftOut = info["left_out_streams"];
  ASSERT_EQ(leftOut.size(), 5u) << info.dump(2);
  EXPECT_EQ(leftOut[2], json::parse(R"({"program_number": 1, "pid": 260, "stream_type": 129,
                                        "reason": "no timestamps"})"));
  EXPECT_EQ(leftOut[3]["program_number"], 2);

  // The tool reads the tables in every framing.
  for (int packetSize : {192, 204}) {
    SCOPED_TRACE(packetSize);
    ToolRun framed = RunTool({"info", "--json", FileWithUnknownsAndLeftOutStreams(packetSize)});
    ASSERT_EQ(framed.exitCode, 0) << framed.err;
    EXPECT_EQ(json::parse(framed.out, nullptr, false)["left_out_streams"], leftOut);
  }
}

// Many files in one run: each described as it is alone, in argument order
// whatever the number of jobs; a file that fails has its error in its place
// and the exit code of the worst failure.
TEST(TsdemuxTest, InfoOfManyFilesKeepsTheirOrderAndTheWorstExitCode) {
  const std::string notTs = WriteTempFile("notes.ts", std::string(9000, 'x'));
  const std::vector<std::string> files = {SamplePath("h264_aac.ts"), "/nonexistent/clip.ts", notTs,
                                          SamplePath("two_programs.ts")};
  const json alone = InfoJson("h264_aac.ts");

  std::vector<std::string> jsonArguments = {"info", "--json"};
  jsonArguments.insert(jsonArguments.end(), files.begin(), files.end());
  std::string firstOutput;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> arguments = jsonArguments;
    arguments.insert(arguments.end(), {"--jobs", jobs});
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const json all = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(all.is_array()) << run.out;
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], alone);
    EXPECT_EQ(all[1], json::parse(R"({"file": "clip.ts", "path": "/nonexistent/clip.ts",
        "error": "cannot open /nonexistent/clip.ts: No such file or directory", "exitCode": 3})"));
    EXPECT_EQ(all[2]["exitCode"], 1);
    EXPECT_NE(all[2]["error"].get<std::string>().find("not a transport stream"), std::string::npos);
    EXPECT_EQ(all[3]["file"], "two_programs.ts");
    if (firstOutput.empty()) firstOutput = run.out;
    EXPECT_EQ(run.out, firstOutput);
  }
  // --verbose describes one file at a time, its dumps on standard error.
  std::vector<std::string> verboseArguments = {"--verbose"};
  verboseArguments.insert(verboseArguments.end(), jsonArguments.begin(), jsonArguments.end());
  ToolRun verbose = RunTool(verboseArguments);
  EXPECT_EQ(verbose.exitCode, 3);
  EXPECT_EQ(verbose.out, firstOutput);
  EXPECT_NE(verbose.err.find("program_number : 2"), std::string::npos) << verbose.err;

  std::vector<std::string> textArguments = {"info"};
  textArguments.insert(textArguments.end(), files.begin(), files.end());
  ToolRun text = RunTool(textArguments);
  EXPECT_EQ(text.exitCode, 3);
  ToolRun first = RunTool({"info", files[0]});
  ToolRun last = RunTool({"info", files[3]});
  EXPECT_EQ(text.out, "==> " + files[0] + " <==\n" + first.out + "\n==> " + files[3] + " <==\n" + last.out);
  EXPECT_NE(text.err.find("tsdemux: cannot open /nonexistent/clip.ts"), std::string::npos) << text.err;
  EXPECT_NE(text.err.find("not a transport stream"), std::string::npos) << text.err;
}

TEST(TsdemuxTest, ErrorsSayWhatIsWrongOnStandardErrorWithTheirExitCode) {
  const std::string sample = ReadFileBytes(SamplePath("h264_aac.ts"));
  const std::string plugin = std::filesystem::path(TSDEMUX_PATH).parent_path().string();
  struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"missing file", {"info", "/nonexistent/clip.ts"}, 3, "cannot open /nonexistent/clip.ts"},
      {"a folder", {"info", MakeTempFolder("folder")}, 3, "it is a folder"},
      {"empty file", {"info", WriteTempFile("empty.ts", "")}, 1, "the file is empty"},
      {"not a transport stream",
       {"info", WriteTempFile("notes.ts", std::string(9000, 'x'))},
       1,
       "not a transport stream: no 188-, 192- or 204-byte packet pattern in its first 4096 bytes"},
      {"truncated to eight packets",
       {"info", WriteTempFile("cut.ts", sample.substr(0, 8 * 188))},
       1,
       "too short to tell: 1504 bytes"},
      {"no program association table",
       {"info", WriteTempFile("nopat.ts", WithoutPid(sample, 0))},
       1,
       "no program found: 188-byte packets, but no program association table"},
      {"no program map table",
       {"info", WriteTempFile("nopmt.ts", WithoutPid(sample, 0x1000))},
       1,
       "no program with a video or audio stream with timestamps"},
      {"unknown PID",
       {"extract", SamplePath("h264_aac.ts"), "--pid", "0x200"},
       1,
       "PID 512 (0x0200) is not a video or audio stream of this file; its streams are 256 (0x0100), 257 (0x0101)"},
      {"not a PID", {"packets", SamplePath("h264_aac.ts"), "--pid", "0x2000"}, 2, "not a PID: \"0x2000\""},
      {"a prefix with a folder",
       {"extract", SamplePath("h264_aac.ts"), "--prefix", "sub/clip-"},
       2,
       "tsdemux: --prefix is put before file names and holds no / or \\"},
      {"seek without a target",
       {"seek", SamplePath("h264_aac.ts"), "--pid", "256"},
       2,
       "tsdemux: seek takes one target: --time SECONDS or --packet INDEX"},
      {"no extra data",
       {"extradata", SamplePath("h264_aac.ts"), "--pid", "256"},
       1,
       "PID 256 (0x0100) (\"T264\") has no extra data: the plug-in gives it only for VC-1 streams"},
      {"timeline of an unknown PID",
       {"timeline", SamplePath("h264_aac.ts"), "--pid", "258", "-o", MakeTempFolder("timeline") + "/t.svg"},
       1,
       "PID 258 (0x0102) is not a video or audio stream of this file"},
      {"timeline into a folder that does not exist",
       {"timeline", SamplePath("h264_aac.ts"), "-o", "/nonexistent/t.svg"},
       3,
       "cannot create /nonexistent/t.svg: "},
      {"timeline of a file that is not a transport stream",
       {"timeline", WriteTempFile("notes.ts", std::string(9000, 'x')), "-o", MakeTempFolder("timeline") + "/t.svg"},
       1,
       "not a transport stream"},
      {"no file", {"info"}, 2, "tsdemux: FILE is required (see tsdemux info --help)"},
      {"no command", {"-v"}, 2, "tsdemux: a command is required: info, packets, extract, seek, extradata, timeline or check"},
      {"an unknown option", {"info", "--bogus", SamplePath("h264_aac.ts")}, 2, "tsdemux: the following argument"},
      {"a negative limit",
       {"packets", SamplePath("h264_aac.ts"), "--limit", "-1"},
       2,
       "tsdemux: --limit takes a whole number, 0 or more, not \"-1\"\n"},
      {"a time that is no number",
       {"seek", SamplePath("h264_aac.ts"), "--pid", "256", "--time", "soon"},
       2,
       "tsdemux: --time takes a number of seconds, not \"soon\"\n"},
      {"two targets",
       {"seek", SamplePath("h264_aac.ts"), "--pid", "256", "--time", "1", "--packet", "2"},
       2,
       "tsdemux: seek takes one target"},
      {"an option without its value",
       {"extract", SamplePath("h264_aac.ts"), "--pid"},
       2,
       "tsdemux: --pid needs a value (see tsdemux extract --help)\n"},
      {"packets of two PIDs",
       {"packets", SamplePath("h264_aac.ts"), "--pid", "256", "--pid", "257"},
       2,
       "tsdemux: --pid takes one value and is given once"},
      {"a time past the end",
       {"seek", SamplePath("long.ts"), "--pid", "256", "--time", "1000"},
       1,
       "tsdemux: --time 1000 s is past the end of PID 256 (0x0100): give 0 to 39.933 s\n"},
      {"a time before the start",
       {"seek", SamplePath("long.ts"), "--pid", "257", "--time", "-5"},
       1,
       "tsdemux: --time -5 s is before the start of PID 257 (0x0101): give 0 to "},
      {"a packet past the end",
       {"seek", SamplePath("long.ts"), "--pid", "256", "--packet", "99999999"},
       1,
       "tsdemux: --packet 99999999 is past the last packet of the file: give 0 to 5372\n"},
      {"a negative packet index",
       {"seek", SamplePath("long.ts"), "--pid", "256", "--packet", "-1"},
       1,
       "tsdemux: --packet -1 is no packet index: give 0 to 5372\n"},
      {"plug-in missing",
       {"--plugin", "/nonexistent/tsplugin.so", "info", SamplePath("h264_aac.ts")},
       4,
       "cannot load the plug-in /nonexistent/tsplugin.so"},
      {"plug-in without the exports",
       {"--plugin", plugin + "/libtshost.so", "info", SamplePath("h264_aac.ts")},
       4,
       "is not a demuxer plug-in: it lacks the export GetFileInfoSupport"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(TsdemuxTest, HelpForTheToolAndEverySubcommand) {
  struct HelpCase {
    std::vector<std::string> arguments;
    const char* mentions;
  };
  const HelpCase cases[] = {
      {{"--help"}, "--plugin"},           {{"-?"}, "--plugin"},
      {{"info", "--help"}, "low 32 bits of the 90 kHz clock"},
      {{"info", "-?"}, "--json"},
      {{"packets", "--help"}, "--limit"}, {{"extract", "--help"}, "--output"},
      {{"seek", "--help"}, "--packet"},   {{"extradata", "--help"}, "--output"},
      {{"timeline", "--help"}, "--pid"},
  };
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.mentions), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Exit codes:"), std::string::npos) << run.out;
    // No Windows-style "/x" options, on any platform.
    EXPECT_NE(run.out.find("an argument that begins with / is a file name"), std::string::npos) << run.out;
  }
}

// Global options anywhere, --pid before FILE and once per value, --opt=value:
// each order reads as the first of its group does.
TEST(TsdemuxTest, OptionsMayComeInAnyOrder) {
  const std::string file = SamplePath("h264_aac.ts");
  const std::vector<std::vector<std::vector<std::string>>> groups = {
      {{"info", file},
       {"info", file, "-v"},
       {"info", "-v", file},
       {"--stats", "info", file},
       {"info", file, "--stats", "--verbose"},
       {"info", "--plugin", std::filesystem::path(TSDEMUX_PATH).parent_path().string() + "/tsplugin.so", file}},
      {{"packets", file, "--pid", "257", "--limit", "5"},
       {"packets", "--pid", "257", file, "--limit", "5"},
       {"packets", "--pid=257", "--limit=5", file},
       {"packets", "--limit", "5", file, "-v", "--pid", "0x101"}},
      {{"seek", file, "--pid", "256", "--packet", "100"},
       {"seek", "--packet", "100", "--pid", "256", file},
       {"seek", "--pid=256", "--packet=100", file, "--stats"}},
  };
  for (const auto& group : groups) {
    ToolRun first = RunTool(group[0]);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const std::vector<std::string>& arguments : group) {
      std::string line;
      for (const std::string& argument : arguments) line += argument + " ";
      SCOPED_TRACE(line);
      ToolRun run = RunTool(arguments);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, first.out);
    }
  }
  // A repeated --pid before FILE takes one PID each time.
  for (const std::vector<std::string>& pids :
       {std::vector<std::string>{"--pid", "257", "--pid", "256"}, std::vector<std::string>{"--pid=257", "--pid=256"}}) {
    const std::string folder = MakeTempFolder("order");
    std::vector<std::string> arguments = {"extract"};
    arguments.insert(arguments.end(), pids.begin(), pids.end());
    arguments.insert(arguments.end(), {file, "-o", folder});
    ToolRun run = RunTool(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder + "/pid256-T264.h264")) << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder + "/pid257-TAAC.aac")) << run.out;
  }
}

TEST(TsdemuxTest, ThePluginsDumpsStayOutOfStandardOutput) {
  ToolRun quiet = RunTool({"info", "--json", SamplePath("two_programs.ts")});
  ToolRun verbose = RunTool({"--verbose", "info", "--json", SamplePath("two_programs.ts")});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(quiet.out, verbose.out);
  EXPECT_FALSE(json::parse(quiet.out, nullptr, false).is_discarded()) << quiet.out;
  EXPECT_EQ(quiet.err, "");
  // The dumps of the PAT and of both PMTs, from the describing probe and the demuxer's own.
  EXPECT_NE(verbose.err.find("New PAT"), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("program_number : 2"), std::string::npos) << verbose.err;
}

// Streams signalled by descriptors are described as AC-3 and DTS, while the
// PMT dumps still show the stream types that the PMT gives.
TEST(TsdemuxTest, DumpsOfSignalledStreamsShowThePmtsOwnTypes) {
  struct DumpCase {
    const char* sample;
    const char* dumpLine;
    const char* describedAs;
  };
  const DumpCase cases[] = {
      {"h264_ac3_dvb.ts",
       "    | 0x06 (ISO/IEC 13818-1 Private PES data packets) @ 0x101 (257) \tISO/IEC 13818-1 Private PES data packets\n",
       "AC3 "},
      {"h264_dts.m2ts", "    | 0x82 (User Private) @ 0x1100 (4352) \t\n", "DTS "},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.sample);
    ToolRun run = RunTool({"--verbose", "info", "--json", SamplePath(c.sample)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.dumpLine), std::string::npos) << run.err;
    const json info = json::parse(run.out, nullptr, false);
    ASSERT_EQ(info["programs"][0]["streams"].size(), 2u);
    EXPECT_EQ(info["programs"][0]["streams"][1]["codec_code"], c.describedAs);
  }
}

TEST(TsdemuxTest, TheHostLogGoesToStandardErrorOnlyWhenVerbose) {
  // The last two packets lose their sync bytes: the probe's end scan meets a
  // block without one and logs it.
  std::string bytes = ReadFileBytes(SamplePath("h264_aac.ts"));
  bytes[bytes.size() - 188] = '\x11';
  bytes[bytes.size() - 2 * 188] = '\x11';
  const std::string input = WriteTempFile("junk.ts", bytes);
  ToolRun quiet = RunTool({"info", input});
  ToolRun verbose = RunTool({"--verbose", "info", input});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(verbose.err.find("\nlog: "), std::string::npos) << verbose.err;
  EXPECT_EQ(quiet.out, verbose.out);
}

TEST(TsdemuxTest, StatsCountThePluginsCallsOnStandardError) {
  ToolRun run = RunTool({"--stats", "info", SamplePath("h264_aac.ts")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("I/O: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" read calls, "), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("I/O: "), std::string::npos);
}

// The expected files are made by scripts/refresh-tool-expected, and were
// read against samples/golden/ when made.
TEST(TsdemuxTest, InfoJsonOfEverySampleAsExpected) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    json expected = ReadJson(std::string(TS_SOURCE_DIR) + "/tests/tools/expected/" + sample + ".json");
    ASSERT_FALSE(expected.is_discarded()) << "no expected output for " << sample;
    // The path is the one given, here not the one the expected file was made with.
    expected["path"] = SamplePath(sample);
    ExpectJsonNear(expected, InfoJson(sample), sample);
  }
}

// What the tool prints against what ffprobe reports: sizes, rates and
// channels exactly; the start time and the span from the first and last PES
// header timestamps (the DTS, or the PTS without one). The probe's start
// time is t × 1000 / 9, truncated.
TEST(TsdemuxTest, DescriptionsAgreeWithFfprobe) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    const json golden = Golden(sample);
    const json info = InfoJson(sample);
    for (const json& peer : golden["streams"]) {
      SCOPED_TRACE(peer["pid"].dump());
      const json* ours = StreamOfPid(info, peer["pid"].get<int64_t>());
      ASSERT_NE(ours, nullptr);
      if (peer["codec_type"] == "video") {
        EXPECT_EQ((*ours)["width"], peer["width"]);
        EXPECT_EQ((*ours)["height"], peer["height"]);
        const std::string rate = peer["r_frame_rate"];
        const double fps = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
        EXPECT_NEAR((*ours)["frame_rate_per_second"].get<double>(), fps, 1e-6);
      } else {
        EXPECT_EQ((*ours)["sample_rate_hz"], peer["sample_rate"]);
        EXPECT_EQ((*ours)["channels"], peer["channels"]);
      }
      const int64_t first = peer["first_pes_dts"], last = peer["last_pes_dts"];
      EXPECT_EQ((*ours)["start_time_100ns"].get<int64_t>(), first * 1000 / 9);
      // A joined file plays longer than its clock's span from end to end,
      // which is what ffprobe takes: its span is the delivered one.
      if (IsJoined(sample))
        EXPECT_NEAR((*ours)["duration_seconds"].get<double>(), DeliveredSpan(sample, peer["pid"]), 1e-6);
      else
        EXPECT_NEAR((*ours)["duration_seconds"].get<double>(), (last - first) / 90000.0, 1e-9);
    }
  }
}

// The peer check: every video and audio stream byte for byte as ffmpeg
// extracts it (-map 0:N -c copy -f data): nothing lost, nothing added.
TEST(TsdemuxTest, ExtractedStreamsAreByteIdenticalToFfmpegs) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    json golden = Golden(sample);
    std::string folder = MakeTempFolder("extract");
    ToolRun run = RunTool({"extract", SamplePath(sample), "-o", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const json& peer : golden["streams"]) {
      SCOPED_TRACE(peer["pid"].dump());
      std::string prefix = "pid" + peer["pid"].dump() + "-";
      std::string bytes;
      int found = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
          bytes = ReadFileBytes(entry.path().string());
          ++found;
        }
      ASSERT_EQ(found, 1) << "no file " << prefix << "* in " << run.out;
      EXPECT_EQ(static_cast<int64_t>(bytes.size()), peer["extract_size"].get<int64_t>());
      EXPECT_EQ(Sha256Hex(bytes), peer["extract_sha256"].get<std::string>());
    }
  }
}

// Bytes that are no packet, between two packets in the middle of a file,
// make the reader resynchronise; in every framing it finds the next packet
// and the extraction is still ffmpeg's, byte for byte. (The middle lies past
// the probe's first-timestamp scan, which refuses a damaged packet.)
TEST(TsdemuxTest, JunkBetweenPacketsIsPassedOverInEveryFraming) {
  struct JunkCase {
    const char* sample;
    size_t unit;
    size_t firstSync;
  };
  const JunkCase cases[] = {{"h264_aac.ts", 188, 0}, {"h264_ac3.m2ts", 192, 4}, {"mpeg2_mp2_204.ts", 204, 0}};
  for (const JunkCase& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string bytes = ReadFileBytes(SamplePath(c.sample));
    const size_t at = c.firstSync + (bytes.size() / c.unit / 2) * c.unit;
    ASSERT_EQ(bytes[at], 0x47);
    std::string damaged = bytes.substr(0, at) + std::string(100, '\x11') + bytes.substr(at);
    std::string input = WriteTempFile(c.sample, damaged);
    std::string folder = MakeTempFolder("junk");
    ToolRun run = RunTool({"extract", input, "-o", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json golden = Golden(c.sample);
    for (const json& peer : golden["streams"]) {
      SCOPED_TRACE(peer["pid"].dump());
      std::string extracted;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("pid" + peer["pid"].dump() + "-", 0) == 0)
          extracted = ReadFileBytes(entry.path().string());
      EXPECT_EQ(static_cast<int64_t>(extracted.size()), peer["extract_size"].get<int64_t>());
      EXPECT_EQ(Sha256Hex(extracted), peer["extract_sha256"].get<std::string>());
    }
  }
}

// Every PES start of a stream is one delivered packet with a PTS. A video
// PES holds one frame, so the count and the last PTS are ffprobe's too; an
// audio PES holds several frames, which ffprobe counts one by one.
TEST(TsdemuxTest, PacketsCarryFfprobesTimestamps) {
  for (const char* sample : kSamples) {
    SCOPED_TRACE(sample);
    const json golden = Golden(sample);
    for (const json& peer : golden["streams"]) {
      SCOPED_TRACE(peer["pid"].dump());
      ToolRun run = RunTool({"packets", SamplePath(sample), "--pid", peer["pid"].dump(), "--csv"});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      int64_t starts = 0;
      std::string firstPts, lastPts;
      for (const std::vector<std::string>& row : CsvRows(run.out)) {
        ASSERT_EQ(row.size(), 9u);
        EXPECT_EQ(row[1], peer["pid"].dump());
        if (row[3].empty()) continue;
        if (starts++ == 0) firstPts = row[3];
        lastPts = row[3];
      }
      EXPECT_EQ(firstPts, std::to_string(Units(peer["first_pts"].get<int64_t>())));
      if (peer["codec_type"] == "video") {
        EXPECT_EQ(starts, peer["packets"].get<int64_t>());
        // Behind a splice or a join the read path delivers the clock
        // continued, not the file's (the timeline tests follow that correction).
        if (!IsJoined(sample)) {
          EXPECT_EQ(lastPts, std::to_string(Units(peer["last_pts"].get<int64_t>())));
        }
      } else {
        EXPECT_GT(starts, 0);
      }
    }
  }
}

// --count reads what the listing lists, in either mode and within a limit.
TEST(TsdemuxTest, PacketsCountIsTheNumberOfListedPackets) {
  const std::vector<std::vector<std::string>> selections = {{}, {"--pid", "257"}, {"--limit", "100"}};
  for (const std::vector<std::string>& selection : selections) {
    SCOPED_TRACE(selection.empty() ? "every PID" : selection[0]);
    std::vector<std::string> listing = {"packets", SamplePath("h264_aac.ts"), "--csv"};
    listing.insert(listing.end(), selection.begin(), selection.end());
    std::vector<std::string> counting = {"packets", SamplePath("h264_aac.ts"), "--count"};
    counting.insert(counting.end(), selection.begin(), selection.end());
    ToolRun listed = RunTool(listing);
    ToolRun counted = RunTool(counting);
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    const size_t rows = CsvRows(listed.out).size();
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(counted.out, std::to_string(rows) + " packets\n");
  }
}

// --pid with a PID that is no stream (here the SDT's) lists what the listing
// of every PID shows of it; --count --csv is CSV too.
TEST(TsdemuxTest, PacketsOfAPidThatIsNoStream) {
  const std::string sample = SamplePath("h264_ac3_dvb.ts");
  ToolRun all = RunTool({"packets", sample, "--csv"});
  ToolRun sdt = RunTool({"packets", sample, "--csv", "--pid", "17"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  ASSERT_EQ(sdt.exitCode, 0) << sdt.err;
  std::vector<std::vector<std::string>> expected;
  for (const std::vector<std::string>& row : CsvRows(all.out))
    if (row[1] == "17") expected.push_back(row);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(CsvRows(sdt.out), expected);
  ToolRun counted = RunTool({"packets", sample, "--count", "--csv", "--pid", "0x11"});
  EXPECT_EQ(counted.out, "packets\n" + std::to_string(expected.size()) + "\n");
  ToolRun absent = RunTool({"packets", sample, "--count", "--pid", "999"});
  EXPECT_EQ(absent.exitCode, 0) << absent.err;
  EXPECT_EQ(absent.out, "0 packets\n");
}

TEST(TsdemuxTest, ExtractPutsThePrefixBeforeItsFileNames) {
  const std::string folder = MakeTempFolder("prefix");
  ToolRun run = RunTool({"extract", SamplePath("h264_aac.ts"), "-o", folder, "--prefix", "h264_aac-"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "/h264_aac-pid256-T264.h264")) << run.out;
  EXPECT_TRUE(std::filesystem::exists(folder + "/h264_aac-pid257-TAAC.aac")) << run.out;
  EXPECT_NE(run.out.find(folder + "/h264_aac-pid256-T264.h264: 79869 bytes"), std::string::npos) << run.out;
}

// A file cut inside a packet gives every whole packet before the cut, the
// same as the whole file does.
TEST(TsdemuxTest, ATruncatedFileGivesAPrefixOfTheWholeExtraction) {
  const std::string sample = ReadFileBytes(SamplePath("h264_aac.ts"));
  std::string cut = WriteTempFile("cut.ts", sample.substr(0, 60001));
  std::string whole = MakeTempFolder("whole"), part = MakeTempFolder("part");
  ASSERT_EQ(RunTool({"extract", SamplePath("h264_aac.ts"), "--pid", "256", "-o", whole}).exitCode, 0);
  ToolRun run = RunTool({"extract", cut, "--pid", "256", "-o", part});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string all = ReadFileBytes(whole + "/pid256-T264.h264");
  std::string prefix = ReadFileBytes(part + "/pid256-T264.h264");
  EXPECT_GT(prefix.size(), 20000u);
  EXPECT_LT(prefix.size(), all.size());
  EXPECT_EQ(all.compare(0, prefix.size(), prefix), 0);
}

// long.ts has a key frame every 2 s (ffmpeg's -g 30 at 15 frames a second).
TEST(TsdemuxTest, SeekByTimeSettlesNearTheTargetAndReadsOnThere) {
  json golden = Golden("long.ts");
  for (const json& peer : golden["streams"]) {
    const int64_t first = Units(peer["first_dts"].get<int64_t>());
    const bool video = peer["codec_type"] == "video";
    for (double seconds : {0.0, 10.0, 25.0}) {
      SCOPED_TRACE(seconds);
      ToolRun run =
          RunTool({"seek", SamplePath("long.ts"), "--pid", peer["pid"].dump(), "--time", std::to_string(seconds)});
      ASSERT_EQ(run.exitCode, 0) << run.err;
      size_t at = run.out.find("result: ");
      ASSERT_NE(at, std::string::npos) << run.out;
      int64_t result = std::stoll(run.out.substr(at + 8));
      int64_t target = first + static_cast<int64_t>(seconds * 10000000);
      // A settled seek lies at most half a second before the target, or on
      // it; a video seek then moves back to the key frame before.
      EXPECT_LE(result, target) << run.out;
      EXPECT_GE(result, target - (video ? 20000000 : 5000000)) << run.out;
      EXPECT_EQ(run.out.find("key frame: yes (H.264 IDR picture)\n") != std::string::npos, video) << run.out;
      // The next packet delivered is the one the seek found: its DTS is the result.
      size_t next = run.out.find("next packet:\n");
      ASSERT_NE(next, std::string::npos) << run.out;
      std::istringstream rows(run.out.substr(next));
      std::string line;
      std::getline(rows, line);
      std::getline(rows, line);  // the header
      std::getline(rows, line);
      std::istringstream fields(line);
      std::vector<std::string> row;
      for (std::string field; fields >> field;) row.push_back(field);
      ASSERT_EQ(row.size(), 9u) << line;
      EXPECT_EQ(row[1], peer["pid"].dump());
      EXPECT_EQ(row[5], std::to_string(result)) << line;
    }
  }
  ToolRun byIndex = RunTool({"seek", SamplePath("long.ts"), "--pid", "256", "--packet", "0"});
  ASSERT_EQ(byIndex.exitCode, 0) << byIndex.err;
  EXPECT_NE(byIndex.out.find("result: packet index 0\n"), std::string::npos) << byIndex.out;
  // The ends of the ranges are inside them.
  ToolRun lastPacket = RunTool({"seek", SamplePath("long.ts"), "--pid", "256", "--packet", "5372"});
  EXPECT_EQ(lastPacket.exitCode, 0) << lastPacket.err;
  ToolRun end = RunTool({"seek", SamplePath("long.ts"), "--pid", "256", "--time", "39.933"});
  EXPECT_EQ(end.exitCode, 0) << end.err;
}

// By packet index a seek lands anywhere: the tool says what the stream's next
// packet begins. Packet 3 begins the IDR picture, 19 the P picture after it,
// and packet 4 continues the IDR picture's PES.
TEST(TsdemuxTest, SeekSaysWhetherReadingResumesOnAKeyFrame) {
  const std::pair<const char*, const char*> cases[] = {
      {"3", "key frame: yes (H.264 IDR picture)\n"},
      {"19", "key frame: no\n"},
      {"4", "key frame: no (the packet does not begin a PES)\n"},
  };
  for (const auto& [index, line] : cases) {
    SCOPED_TRACE(index);
    ToolRun run = RunTool({"seek", SamplePath("long.ts"), "--pid", "256", "--packet", index});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
  }
}

// No sample carries VC-1 (ffmpeg has no VC-1 encoder), so the stream is
// built: a sequence header, an entry-point header and a frame start code in
// the first PES payload, then PES packets 40 ms apart.
TEST(TsdemuxTest, ExtraDataOfAVc1StreamAsHexAndAsRawBytes) {
  ByteVector headers = {0x00, 0x00, 0x01, 0x0F};
  for (int i = 0; i < 20; ++i) headers.push_back(static_cast<uint8_t>(0x40 + i));
  for (uint8_t b : {0x00, 0x00, 0x01, 0x0E}) headers.push_back(b);
  for (int i = 0; i < 6; ++i) headers.push_back(static_cast<uint8_t>(0x60 + i));
  ByteVector payload = headers;
  for (uint8_t b : {0x00, 0x00, 0x01, 0x0D}) payload.push_back(b);
  payload.resize(payload.size() + 300, 0x55);

  TsBuilder ts(188);
  ts.Pat({{1, 0x1000}}).Pmt(0x1000, 1, 0x100, {{0xEA, 0x100}});
  for (int frame = 0; frame < 50; ++frame) {
    PesBuilder pes;
    pes.StreamId(0xFD).Pts(90000 + 3600 * frame + 3600).Dts(90000 + 3600 * frame);
    if (frame == 0) {
      pes.Payload(payload);
    } else {
      ByteVector picture = {0x00, 0x00, 0x01, 0x0D};
      picture.resize(400, 0x55);
      pes.Payload(picture);
    }
    ts.Pes(0x100, pes);
  }
  const ByteVector bytes = ts.Bytes();
  const std::string input = WriteTempFile("vc1.ts", std::string(bytes.begin(), bytes.end()));

  ToolRun dump = RunTool({"extradata", input, "--pid", "0x100"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_NE(dump.out.find("extra data of PID 256 (0x0100) (\"TVC1\"): 34 bytes\n"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("00000000  00 00 01 0f 40 41 42 43 44 45 46 47 48 49 4a 4b  ....@ABCDEFGHIJK\n"),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("00000020  64 65"), std::string::npos) << dump.out;

  const std::string output = MakeTempFolder("extradata") + "/vc1.bin";
  ToolRun raw = RunTool({"extradata", input, "--pid", "256", "-o", output});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  EXPECT_EQ(ReadFileBytes(output), std::string(headers.begin(), headers.end()));

  ToolRun piped = RunTool({"extradata", input, "--pid", "256", "-o", "-"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, std::string(headers.begin(), headers.end()));
  EXPECT_EQ(piped.err, "standard output: 34 bytes of extra data of PID 256 (0x0100)\n");
}

}  // namespace
