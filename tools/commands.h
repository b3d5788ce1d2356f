// The subcommands of the tool; each returns the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/session.h"

struct InfoArgs {
  std::vector<std::string> files;
  bool json = false;
  int32_t jobs = 0;  // files described at once; 0: one per processor
};
int RunInfo(const ToolOptions& options, const InfoArgs& args);

struct PacketsArgs {
  std::string file;
  std::optional<int32_t> pid;
  std::optional<int64_t> limit;
  bool csv = false;
  bool countOnly = false;  // no listing: only the number of packets delivered
};
int RunPackets(const ToolOptions& options, const PacketsArgs& args);

struct ExtractArgs {
  std::string file;
  std::vector<int32_t> pids;  // empty: every video and audio stream
  std::string folder = ".";
  std::string prefix;  // put before every file name, e.g. the input's name
};
int RunExtract(const ToolOptions& options, const ExtractArgs& args);

struct SeekArgs {
  std::string file;
  int32_t pid = 0;
  std::optional<double> seconds;
  std::optional<int64_t> packetIndex;
};
int RunSeek(const ToolOptions& options, const SeekArgs& args);

struct ExtraDataArgs {
  std::string file;
  int32_t pid = 0;
  std::string outputFile;  // empty: hex dump on standard output
};
int RunExtraData(const ToolOptions& options, const ExtraDataArgs& args);

struct TimelineArgs {
  std::string file;
  std::vector<int32_t> pids;  // empty: every video and audio stream
  std::string output;         // empty: the file's name with .svg, in the current folder
};
int RunTimeline(const ToolOptions& options, const TimelineArgs& args);

struct CheckArgs {
  std::string file;
  bool json = false;
};
// 0 when no damage was found, 1 when some was.
int RunCheck(const ToolOptions& options, const CheckArgs& args);
