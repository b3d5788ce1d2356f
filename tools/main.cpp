// tsdemux: a host of our own for the demuxer plug-in. It loads the plug-in
// at run time and puts every operation of it to work on a real file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/platform.h"
#include "tools/text.h"
#include "tools/tool_error.h"
#include "tools/version_text.h"

namespace {

const char* const kExitCodes =
    "Exit codes: 0 done; 1 the plug-in could not do it (not a transport stream, unknown PID, seek failed, no "
    "extra data); 2 bad arguments; 3 a file that cannot be opened, read or written; 4 a plug-in that will not "
    "load or lacks its exports.";

// CLI11 reads "/x" as an option on Windows by default; the tool does not, so
// that an argument is read the same way on every platform and "/x" is a
// path (on Windows, from the root of the current drive).
const char* const kOptionSyntax =
    "Options begin with - or --, on Windows too: an argument that begins with / is a file name, not an option.";
const std::string kFooter = std::string(kOptionSyntax) + "\n" + kExitCodes;
const char* const kInfoNotes =
    "Start times are the plug-in's: the low 32 bits of the 90 kHz clock, in 100 ns (47721.86 s less than the "
    "full 33-bit clock where that lies above 2^32), and a stream starts at its first decode time (DTS; the PTS "
    "where a header carries none), so video with B-frames starts before its first picture is shown. A value "
    "that the description leaves unknown reads \"unknown\", null in JSON. With several FILEs the exit code is "
    "the worst of the files'.";

int32_t PidArgument(const std::string& text) {
  std::optional<int32_t> pid = ParsePid(text);
  if (!pid) throw ToolError(kExitUsage, "not a PID: \"" + text + "\" (give 0 to 8191, in decimal or as 0x hex)");
  return *pid;
}

// CLI11's help and error text, printed as the tool prints the rest of its
// output, and the exit code that goes with it.
int ExitAfterParse(CLI::App& app, const CLI::ParseError& error) {
  std::ostringstream out;
  std::ostringstream err;
  int code = app.exit(error, out, err);
  platform::WriteText(stdout, out.str());
  platform::WriteText(stderr, err.str());
  return code == 0 ? kExitOk : kExitUsage;
}

int RunTool(int argc, const char* const* argv) {
  CLI::App app{
      "Describes, lists, extracts and seeks MPEG-2 transport streams through the demuxer plug-in, the way a "
      "media host does.",
      "tsdemux"};
  app.allow_windows_style_options(false);  // before the subcommands, which inherit it
  app.footer(kFooter);
  app.require_subcommand(1);
  ToolOptions options;
  app.add_option("--plugin", options.pluginPath,
                 "The plug-in library to load (default: the one next to tsdemux, else the one in ../lib/)");
  app.add_flag("-v,--verbose", options.verbose, "Show the plug-in's table dumps and log lines on standard error");
  app.add_flag("--stats", options.stats, "Count the plug-in's I/O calls and bytes, on standard error");
  // After --plugin, whose value it reads.
  app.set_version_flag(
      "--version", [&options] { return VersionText(options.pluginPath); },
      "Print the tool's version and the plug-in's, and exit");

  InfoArgs info;
  CLI::App* infoCommand = app.add_subcommand(
      "info", "Describe each file: format, programs, streams, and the streams that the description leaves out");
  infoCommand->add_option("FILE", info.files, "The transport streams")->required();
  infoCommand->add_flag("--json", info.json,
                        "JSON with stable field names; units in the names. One file gives an object, several an "
                        "array with one object per file");
  infoCommand->add_option("--jobs", info.jobs, "Files described at once (default: one per processor)")
      ->check(CLI::PositiveNumber);

  PacketsArgs packets;
  std::string packetsPid;
  int64_t packetsLimit = -1;
  CLI::App* packetsCommand = app.add_subcommand("packets", "List the packets ReadPacket delivers, one per line");
  packetsCommand->add_option("FILE", packets.file, "The transport stream")->required();
  packetsCommand->add_option("--pid", packetsPid, "Only this PID (decimal or 0x hex); default: every PID");
  packetsCommand->add_option("--limit", packetsLimit, "Stop after this many packets")->check(CLI::NonNegativeNumber);
  packetsCommand->add_flag("--csv", packets.csv, "Comma-separated values with a header line");
  packetsCommand->add_flag("--count", packets.countOnly,
                           "Read the packets without listing them; print only how many were delivered");

  ExtractArgs extract;
  std::vector<std::string> extractPids;
  CLI::App* extractCommand =
      app.add_subcommand("extract", "Write each stream's payload bytes to a file named by PID and codec");
  extractCommand->add_option("FILE", extract.file, "The transport stream")->required();
  extractCommand->add_option("--pid", extractPids,
                             "A PID to extract (repeatable); default: every video and audio stream");
  extractCommand->add_option("-o,--output", extract.folder, "The folder for the files (default: the current one)");

  SeekArgs seek;
  std::string seekPid;
  CLI::App* seekCommand = app.add_subcommand("seek", "Run SeekDemux and show the result and the next packet");
  seekCommand->add_option("FILE", seek.file, "The transport stream")->required();
  seekCommand->add_option("--pid", seekPid, "The stream whose timestamps guide the seek")->required();
  CLI::Option_group* target = seekCommand->add_option_group("target", "Where to seek to (one of them)");
  double seekSeconds = 0;
  int64_t seekPacket = 0;
  CLI::Option* timeOption = target->add_option("--time", seekSeconds, "Seconds after the stream's first timestamp");
  CLI::Option* packetOption =
      target->add_option("--packet", seekPacket, "A packet index, counted from the first packet");
  target->require_option(1);

  ExtraDataArgs extradata;
  std::string extradataPid;
  CLI::App* extradataCommand = app.add_subcommand("extradata", "Run GetExtraData: a hex dump, or raw bytes to a file");
  extradataCommand->add_option("FILE", extradata.file, "The transport stream")->required();
  extradataCommand->add_option("--pid", extradataPid, "The stream")->required();
  extradataCommand->add_option("-o,--output", extradata.outputFile, "Write the raw bytes to this file");

  TimelineArgs timeline;
  std::vector<std::string> timelinePids;
  CLI::App* timelineCommand = app.add_subcommand(
      "timeline", "Draw every stream's bit rate and timestamps, with the jumps marked, as one SVG file");
  timelineCommand->add_option("FILE", timeline.file, "The transport stream")->required();
  timelineCommand->add_option("--pid", timelinePids,
                              "A stream to draw (repeatable); default: every video and audio stream");
  timelineCommand->add_option("-o,--output", timeline.output, "The SVG file (default: FILE's name with .svg, here)");

  for (CLI::App* command :
       {infoCommand, packetsCommand, extractCommand, seekCommand, extradataCommand, timelineCommand})
    command->footer(kFooter);
  infoCommand->footer(std::string(kInfoNotes) + "\n" + kFooter);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return ExitAfterParse(app, error);
  }

  try {
    if (*infoCommand) return RunInfo(options, info);
    if (*packetsCommand) {
      if (!packetsPid.empty()) packets.pid = PidArgument(packetsPid);
      if (packetsLimit >= 0) packets.limit = packetsLimit;
      return RunPackets(options, packets);
    }
    if (*extractCommand) {
      for (const std::string& pid : extractPids) extract.pids.push_back(PidArgument(pid));
      return RunExtract(options, extract);
    }
    if (*seekCommand) {
      seek.pid = PidArgument(seekPid);
      if (*timeOption) seek.seconds = seekSeconds;
      if (*packetOption) seek.packetIndex = seekPacket;
      return RunSeek(options, seek);
    }
    if (*timelineCommand) {
      for (const std::string& pid : timelinePids) timeline.pids.push_back(PidArgument(pid));
      return RunTimeline(options, timeline);
    }
    if (*extradataCommand) {
      extradata.pid = PidArgument(extradataPid);
      return RunExtraData(options, extradata);
    }
  } catch (const ToolError& error) {
    platform::WriteText(stderr, std::string("tsdemux: ") + error.what() + "\n");
    return error.exitCode;
  } catch (const std::exception& error) {
    platform::WriteText(stderr, std::string("tsdemux: ") + error.what() + "\n");
    return kExitFailed;
  }
  return kExitUsage;
}

}  // namespace

#if defined(_WIN32)
// Windows gives main() its arguments in the ANSI code page, which lacks most
// of the characters of file names; wmain has them in UTF-16.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  return RunTool(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunTool(argc, argv); }
#endif
