// Runs the tool through the shell, standard error to a temporary file.
#include "tests/tools/tool_runner.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string SamplePath(const std::string& name) { return std::string(TS_SOURCE_DIR) + "/samples/" + name; }

std::string MakeTempFolder(const std::string& label) {
  std::filesystem::path base = std::filesystem::temp_directory_path() / "tsdemux-tests";
  std::filesystem::create_directories(base);
  std::string pattern = (base / (label + "-XXXXXX")).string();
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

ToolRun RunTool(const std::vector<std::string>& arguments) {
  static int counter = 0;
  std::string errPath = (std::filesystem::temp_directory_path() /
                         ("tsdemux-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                            .string();
  std::string command = Quote(TSDEMUX_PATH);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  command += " 2>" + Quote(errPath) + " </dev/null";

  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  run.err = ReadFileBytes(errPath);
  std::filesystem::remove(errPath);
  return run;
}
