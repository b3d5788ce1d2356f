// The command line on CLI11: one declaring function per command, each
// adding its options and the runner that converts them.
#include "tools/command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/platform.h"
#include "tools/text.h"
#include "tools/tool_error.h"
#include "tools/version_text.h"

namespace {

// Turns the arguments into a CommandLine: global options written straight into it, and one runner
// to call later. ParseCommandLine sets up the CLI11 app, has a Declare function add each command,
// and then parses. A Declare function keeps the raw values in a shared struct, which the CLI11
// options fill and the returned lambda reads. Numbers and PIDs are converted when the runner is
// called, so a bad one leaves `line.run` as a ToolError, whereas syntax errors end in
// ExitAfterParse.
const char* const kExitCodes =
    "Exit codes: 0 done; 1 the plug-in could not do it (not a transport stream, unknown PID, seek failed or "
    "outside the stream, no extra data), or check found damage; 2 bad arguments; 3 a file that cannot be opened, read or written, "
    "standard output too; 4 a plug-in that will not load or lacks its exports; 130 interrupted.";

// CLI11 reads "/x" as an option on Windows by default; the tool does not, so
// that an argument is read the same way on every platform and "/x" is a
// path (on Windows, from the root of the current drive).
const char* const kOptionSyntax =
    "Options begin with - or --, on Windows too: an argument that begins with / is a file name, not an option "
    "(but /? asks for the help on Windows, as -? does everywhere). Options and FILE come in any order.";
const std::string kFooter = std::string(kOptionSyntax) + "\n" + kExitCodes;
// The figure is 2^32 / 90,000 = 47721.86 s, which is what a 33-bit time loses when its top bit is
// dropped.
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

// Numbers are taken as text and read here, so that a bad one is told in
// words: CLI11's range checks print the range of a double.
int64_t CountArgument(const char* option, const std::string& text) {
  std::optional<int64_t> value = ParseWholeNumber(text);
  // Zero passes: `--limit 0` is a limit of no packets, which differs from leaving the option out.
  if (!value || *value < 0)
    throw ToolError(kExitUsage, std::string(option) + " takes a whole number, 0 or more, not \"" + text + "\"");
  return *value;
}

int32_t PositiveArgument(const char* option, const std::string& text) {
  std::optional<int64_t> value = ParseWholeNumber(text);
  // The upper bound keeps the cast below exact: 2147483647 passes, 2147483648 is refused instead
  // of turning negative.
  if (!value || *value < 1 || *value > INT32_MAX)
    throw ToolError(kExitUsage, std::string(option) + " takes a whole number, 1 or more, not \"" + text + "\"");
  return static_cast<int32_t>(*value);
}

// Sets no range, unlike CountArgument: a negative index is passed on, and the seek decides what
// comes of it.
int64_t IndexArgument(const char* option, const std::string& text) {
  std::optional<int64_t> value = ParseWholeNumber(text);
  if (!value) throw ToolError(kExitUsage, std::string(option) + " takes a whole number, not \"" + text + "\"");
  return *value;
}

double SecondsArgument(const char* option, const std::string& text) {
  std::optional<double> value = ParseSeconds(text);
  if (!value) throw ToolError(kExitUsage, std::string(option) + " takes a number of seconds, not \"" + text + "\"");
  return *value;
}

// Keeps order and duplicates, and stops at the first bad PID, whose ToolError passes through. No
// texts give an empty list, which the extract and timeline arguments read as every video and audio
// stream.
std::vector<int32_t> PidArguments(const std::vector<std::string>& texts) {
  std::vector<int32_t> pids;
  for (const std::string& text : texts) pids.push_back(PidArgument(text));
  return pids;
}

// A subcommand and the runner of its converted arguments.
struct Command {
  // Owned by the parent CLI::App, so the pointer is good only until ParseCommandLine returns.
  CLI::App* app;
  // Holds a share of the command's parsed values, so a copy of it can outlive the parser.
  std::function<int(const ToolOptions&)> run;
};

// Calling footer() again on the result replaces this text, which is why `info` and `check` append
// kFooter to their own notes.
CLI::App* AddCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(kFooter);
  return command;
}

// CLI11 keeps a reference to `file` and fills it during the parse, so it has to live in the shared
// struct of the command, not in a local. A missing FILE is a parse error and does not reach the
// runner.
void AddFile(CLI::App* command, std::string& file) {
  command->add_option("FILE", file, "The transport stream")->required();
}

// An option whose presence counts (the runners run after the parser is gone,
// so they read it from the value).
CLI::Option* AddOptional(CLI::App* command, const char* name, std::optional<std::string>& value,
                         const char* description) {
  // The callback runs when the option was given, so an untouched optional means absent. `value` is
  // held by reference and must still exist at the parse.
  return command->add_option_function<std::string>(
      name, [&value](const std::string& text) { value = text; }, description);
}

// A repeatable option that takes one value each time it is given, so that
// `--pid 256 FILE` leaves FILE to the file.
CLI::Option* AddRepeatable(CLI::App* command, const char* name, std::vector<std::string>& values,
                           const char* description) {
  // A vector option would otherwise go on taking the plain arguments after it, so a.ts in `--pid
  // 256 a.ts` would be read as a second PID. `--pid 256 --pid 257` still gathers both.
  return command->add_option(name, values, description)->allow_extra_args(false);
}

Command DeclareInfo(CLI::App& app) {
  struct Given {
    InfoArgs args;
    std::string jobs;
  };
  // Shared and on the heap because CLI11 writes to these members after this function has returned,
  // and the runner reads them after the app is destroyed. The lambda's copy of the pointer keeps
  // them alive; the other Declare functions do the same.
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(
      app, "info", "Describe each file: format, programs, streams, and the streams that the description leaves out");
  command->footer(std::string(kInfoNotes) + "\n" + kFooter);
  command->add_option("FILE", given->args.files, "The transport streams")->required();
  command->add_flag("--json", given->args.json,
                    "JSON with stable field names; units in the names. One file gives an object, several an "
                    "array with one object per file");
  command->add_option("--jobs", given->jobs, "Files described at once (default: one per processor)");
  return {command, [given](const ToolOptions& options) {
            // Converts into a copy, so the parsed values stay as given and another call would
            // start from the same text.
            InfoArgs args = given->args;
            // Left out, jobs stays 0, one per processor. A typed 0 is refused, since
            // PositiveArgument starts at 1.
            if (!given->jobs.empty()) args.jobs = PositiveArgument("--jobs", given->jobs);
            return RunInfo(options, args);
          }};
}

Command DeclarePackets(CLI::App& app) {
  struct Given {
    PacketsArgs args;
    std::string pid;
    std::string limit;
  };
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(app, "packets", "List the packets ReadPacket delivers, one per line");
  AddFile(command, given->args.file);
  command->add_option("--pid", given->pid, "Only this PID (decimal or 0x hex); default: every PID");
  command->add_option("--limit", given->limit, "Stop after this many packets");
  command->add_flag("--csv", given->args.csv, "Comma-separated values with a header line");
  command->add_flag("--count", given->args.countOnly,
                    "Read the packets without listing them; print only how many were delivered");
  return {command, [given](const ToolOptions& options) {
            PacketsArgs args = given->args;
            // Empty text means the option was not given: args.pid then stays without a value and
            // every PID is listed.
            if (!given->pid.empty()) args.pid = PidArgument(given->pid);
            if (!given->limit.empty()) args.limit = CountArgument("--limit", given->limit);
            return RunPackets(options, args);
          }};
}

Command DeclareExtract(CLI::App& app) {
  struct Given {
    ExtractArgs args;
    std::vector<std::string> pids;
  };
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(app, "extract", "Write each stream's payload bytes to a file named by PID and codec");
  AddFile(command, given->args.file);
  AddRepeatable(command, "--pid", given->pids, "A PID to extract (repeatable); default: every video and audio stream");
  command->add_option("-o,--output", given->args.folder, "The folder for the files (default: the current one)");
  command->add_option("--prefix", given->args.prefix,
                      "Put this before every file name, e.g. the input's name and a dash (no folder separators)");
  return {command, [given](const ToolOptions& options) {
            ExtractArgs args = given->args;
            // RunExtract joins the folder with prefix + name, so a separator here would lead to
            // another folder; a prefix such as /tmp/a- would even replace the one from -o, because
            // joining an absolute path drops the left side. Both separators are refused on every
            // platform.
            if (args.prefix.find_first_of("/\\") != std::string::npos)
              throw ToolError(kExitUsage, "--prefix is put before file names and holds no / or \\: \"" + args.prefix +
                                              "\" (give the folder with -o)");
            args.pids = PidArguments(given->pids);
            return RunExtract(options, args);
          }};
}

Command DeclareSeek(CLI::App& app) {
  struct Given {
    SeekArgs args;
    std::string pid;
    std::optional<std::string> seconds;
    std::optional<std::string> packet;
  };
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(app, "seek", "Run SeekDemux and show the result and the next packet");
  AddFile(command, given->args.file);
  command->add_option("--pid", given->pid, "The stream whose timestamps guide the seek")->required();
  AddOptional(command, "--time", given->seconds, "Seconds after the stream's first timestamp (this or --packet)");
  AddOptional(command, "--packet", given->packet, "A packet index, counted from the first packet");
  return {command, [given](const ToolOptions& options) {
            SeekArgs args = given->args;
            args.pid = PidArgument(given->pid);
            // Equal means both given or neither, and each is an error. With `--time 5` alone the
            // test is true == false, so the seek goes ahead with exactly one target set.
            if (given->seconds.has_value() == given->packet.has_value())
              throw ToolError(kExitUsage, "seek takes one target: --time SECONDS or --packet INDEX");
            if (given->seconds) args.seconds = SecondsArgument("--time", *given->seconds);
            if (given->packet) args.packetIndex = IndexArgument("--packet", *given->packet);
            return RunSeek(options, args);
          }};
}

Command DeclareExtraData(CLI::App& app) {
  struct Given {
    ExtraDataArgs args;
    std::string pid;
  };
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(app, "extradata", "Run GetExtraData: a hex dump, or raw bytes to a file");
  AddFile(command, given->args.file);
  command->add_option("--pid", given->pid, "The stream")->required();
  command->add_option("-o,--output", given->args.outputFile, "Write the raw bytes to this file; - for standard output");
  return {command, [given](const ToolOptions& options) {
            ExtraDataArgs args = given->args;
            // The parser has already insisted on --pid, so there is no test for an absent one as
            // in DeclarePackets.
            args.pid = PidArgument(given->pid);
            return RunExtraData(options, args);
          }};
}

Command DeclareTimeline(CLI::App& app) {
  struct Given {
    TimelineArgs args;
    std::vector<std::string> pids;
  };
  auto given = std::make_shared<Given>();
  CLI::App* command = AddCommand(app, "timeline",
                                 "Draw every stream's bit rate and timestamps, with the jumps marked, as one SVG file");
  AddFile(command, given->args.file);
  AddRepeatable(command, "--pid", given->pids, "A stream to draw (repeatable); default: every video and audio stream");
  command->add_option("-o,--output", given->args.output,
                      "The SVG file (default: FILE's name with .svg, here); - for standard output");
  return {command, [given](const ToolOptions& options) {
            TimelineArgs args = given->args;
            args.pids = PidArguments(given->pids);
            return RunTimeline(options, args);
          }};
}

Command DeclareCheck(CLI::App& app) {
  // Nothing here needs converting, so CLI11 fills the CheckArgs directly and the runner passes
  // them on as they are.
  auto given = std::make_shared<CheckArgs>();
  CLI::App* command =
      AddCommand(app, "check", "Report what is damaged in the file, and where; exit code 1 when something is");
  command->footer(
      "Per PID and for the file: packets, continuity errors with the packets lost, duplicates dropped, scrambled "
      "packets, PES headers not parsed, sync losses with the bytes skipped, timestamp jumps (joins, damaged "
      "timestamps, clock wraps), and the first positions of each kind. Duplicates, joins and wraps are no damage: "
      "reading makes up for them. The file is read once, by the plug-in's own code linked into the tool.\n" +
      kFooter);
  AddFile(command, given->file);
  command->add_flag("--json", given->json, "JSON with stable field names; units in the names");
  return {command, [given](const ToolOptions& options) { return RunCheck(options, *given); }};
}

// CLI11's message as one line of the tool's: its prefix, the message
// beginning in lower case, and where the help is.
std::string FailureMessage(const CLI::App* app, const CLI::Error& error) {
  // Called by app.exit() in ExitAfterParse. The rewrites below match CLI11's English wording; a
  // message that matches none of them is passed on, at most with its first letter changed.
  std::string message = error.what();
  if (message == "A subcommand is required")
    message = "a command is required: info, packets, extract, seek, extradata, timeline or check";
  // "--limit: At Most 1 required but received 2" becomes "--limit takes one value and is given
  // once".
  const size_t atMostOne = message.find(": At Most 1 required but received ");
  if (atMostOne != std::string::npos) message = message.substr(0, atMostOne) + " takes one value and is given once";
  // "--pid: 1 required TEXT missing" becomes "--pid needs a value". The 8 is the length of "
  // missing", and the size test before it keeps the subtraction from wrapping.
  const size_t missing = message.find(": 1 required ");
  if (missing != std::string::npos && message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0)
    message = message.substr(0, missing) + " needs a value";
  // Looking at the second letter spares names in capitals: "The following" becomes "the
  // following", but "FILE is required" keeps its F. The casts are needed because these functions
  // are undefined for negative char values.
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      std::islower(static_cast<unsigned char>(message[1])))
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  std::string help = "tsdemux --help";
  // get_subcommands() lists the commands met in the parse, so `tsdemux info` without a FILE points
  // to `tsdemux info --help`, and a line with no command to the general help.
  for (const CLI::App* command : app->get_subcommands()) help = "tsdemux " + command->get_name() + " --help";
  return "tsdemux: " + message + " (see " + help + ")\n";
}

// The arguments as CLI11 is to read them: -? (and /? on Windows) ask for the
// help, as --help does.
std::vector<std::string> Normalised(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // Stops before argv[0], the program's name. `info a.ts -?` gives {"--help", "a.ts", "info"};
  // with no arguments the result is empty.
  for (int i = argc - 1; i > 0; --i) {  // CLI11 takes them last first
    std::string argument = argv[i];
    if (argument == "-?" || (platform::kSlashAsksForHelp && argument == "/?")) argument = "--help";
    arguments.push_back(argument);
  }
  return arguments;
}

// CLI11's help and error text, printed as the tool prints the rest of its
// output, and the exit code that goes with it.
int ExitAfterParse(CLI::App& app, const CLI::ParseError& error) {
  std::ostringstream out;
  std::ostringstream err;
  // Help and version requests arrive here too, because CLI11 throws for them as well: their code
  // is 0 and their text goes to `out`, while real errors go to `err`.
  int code = app.exit(error, out, err);
  platform::WriteText(stdout, out.str());
  platform::WriteText(stderr, err.str());
  // Cleared so that a value found after the flush comes from the flush and not from an earlier
  // call.
  errno = 0;
  // fflush reports a failure of the text still buffered; ferror catches a write that failed
  // before, when there may be nothing left to flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    platform::WriteText(stderr, std::string("tsdemux: cannot write to standard output: ") +
                                    (errno ? std::strerror(errno) : "unknown error") + "\n");
    return kExitFile;
  }
  // CLI11 has a different non-zero code for each kind of error; all of them become the tool's one
  // code for bad arguments.
  return code == 0 ? kExitOk : kExitUsage;
}

}  // namespace

// CLI11 stores references into line.options, and the version callback holds `line` itself, so both
// are filled or read while the parse is running.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& line) {
  CLI::App app{
      "Describes, lists, extracts, seeks and checks MPEG-2 transport streams through the demuxer plug-in, the way "
      "a media host does.",
      "tsdemux"};
  app.allow_windows_style_options(false);  // before the subcommands, which inherit it
  app.footer(kFooter);
  app.require_subcommand(1);
  // The global options are read after the command as well (`info FILE -v`).
  app.fallthrough(true);
  app.failure_message(FailureMessage);
  app.add_option("--plugin", line.options.pluginPath,
                 "The plug-in library to load (default: the one next to tsdemux, else the one in ../lib/)");
  app.add_flag("-v,--verbose", line.options.verbose, "Show the plug-in's table dumps and log lines on standard error");
  app.add_flag("--stats", line.options.stats, "Count the plug-in's I/O calls and bytes, on standard error");
  // After --plugin, whose value it reads.
  app.set_version_flag(
      "--version", [&line] { return VersionText(line.options.pluginPath); },
      "Print the tool's version and the plug-in's, and exit");

  // Has to follow the settings above: CLI11 copies them into a subcommand when it is created, so
  // without fallthrough in place `info FILE -v` would be refused. The braces evaluate from left to
  // right, which fixes the order of the commands in the help.
  const Command commands[] = {DeclareInfo(app),      DeclarePackets(app),  DeclareExtract(app), DeclareSeek(app),
                              DeclareExtraData(app), DeclareTimeline(app), DeclareCheck(app)};
  try {
    std::vector<std::string> arguments = Normalised(argc, argv);
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    return ExitAfterParse(app, error);
  }
  // An App converts to true when the parse met it, and require_subcommand(1) lets one command
  // through. Copying its runner out keeps the parsed values alive after `app` goes.
  for (const Command& command : commands)
    if (*command.app) line.run = command.run;
  // Calling an empty std::function would throw, so the caller is given an exit code instead.
  if (!line.run) return kExitUsage;
  return std::nullopt;
}
