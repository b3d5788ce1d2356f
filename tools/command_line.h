// The tool's command line: the global options, the commands and their
// options, parsed into the options of the run and the command to run.
#pragma once

#include <functional>
#include <optional>

#include "tools/session.h"

struct CommandLine {
  ToolOptions options;
  // The chosen command with its arguments; it converts them first (a bad
  // PID is a ToolError with kExitUsage) and gives the exit code.
  std::function<int(const ToolOptions&)> run;
};

// Parses the arguments into `line`. When the run ends here (the help was
// shown, or the arguments are bad and a message says so on standard error)
// gives the exit code.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& line);
