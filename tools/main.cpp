// tsdemux: a host of our own for the demuxer plug-in. It loads the plug-in
// at run time and puts every operation of it to work on a real file.
#include <exception>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/platform.h"
#include "tools/tool_error.h"

namespace {

void ReportError(const char* message) { platform::WriteText(stderr, std::string("tsdemux: ") + message + "\n"); }

// The chosen command; its failures become their message and exit code.
int RunCommand(const CommandLine& line) {
  try {
    return line.run(line.options);
  } catch (const ToolError& error) {
    ReportError(error.what());
    return error.exitCode;
  } catch (const std::exception& error) {
    ReportError(error.what());
    return kExitFailed;
  }
}

int RunTool(int argc, const char* const* argv) {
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
