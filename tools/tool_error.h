// The tool's failures: a message for a person and the exit code that goes with it.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/platform.h"

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,         // the plug-in could not do what was asked: not a transport stream, unknown PID, ...
  kExitUsage = 2,          // bad arguments
  kExitFile = 3,           // a file that cannot be opened, read or written
  kExitPlugin = 4,         // a plug-in library that will not load or lacks the exports
  kExitInterrupted = 130,  // SIGINT, SIGTERM, Ctrl-C or Ctrl-Break: 128 + SIGINT, as shells count it
};

struct ToolError : std::runtime_error {
  ToolError(int code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
  int exitCode;
};

// Ends the command where an interrupt came: the unwinding removes the
// temporary files of its outputs.
inline void StopIfInterrupted() {
  if (platform::Interrupted()) throw ToolError(kExitInterrupted, "interrupted");
}
