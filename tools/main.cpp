// tsdemux: a host of our own for the demuxer plug-in. It loads the plug-in
// at run time and puts every operation of it to work on a real file.
#include <exception>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/platform.h"
#include "tools/tool_error.h"

namespace {

// A failure's message on standard error and its exit code. An interrupt may
// also surface as another failure (a write cut short): the run still ends as
// interrupted.
int Failed(const std::string& message, int exitCode) {
  const bool interrupted = platform::Interrupted();
  platform::WriteText(stderr, "tsdemux: " + (interrupted ? std::string("interrupted") : message) + "\n");
  return interrupted ? kExitInterrupted : exitCode;
}

// The chosen command; its failures become their message and exit code.
int RunCommand(const CommandLine& line) {
  try {
    const int exitCode = line.run(line.options);
    StopIfInterrupted();
    return exitCode;
  } catch (const ToolError& error) {
    return Failed(error.what(), error.exitCode);
  } catch (const std::exception& error) {
    return Failed(error.what(), kExitFailed);
  }
}

int RunTool(int argc, const char* const* argv) {
  platform::UseBinaryStandardStreams();
  platform::CatchInterrupts();
  CommandLine line;
  if (std::optional<int> exitCode = ParseCommandLine(argc, argv, line)) return *exitCode;
  return RunCommand(line);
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
