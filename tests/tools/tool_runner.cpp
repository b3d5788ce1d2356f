// Runs the tool through the shell, standard error to a temporary file.
#include "tests/tools/tool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Inside single quotes the shell expands nothing, so only a quote in the text needs care: it
// closes the string, adds an escaped quote and reopens, and it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// A file that cannot be opened reads as an empty string, just as an empty file does.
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
  // mkdtemp overwrites the X's in place, so it needs the writable buffer; on failure the caller
  // gets an empty string.
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& shell) {
  static int counter = 0;
  // The process id and the counter keep names apart between test processes and between calls.
  std::string errPath = (std::filesystem::temp_directory_path() /
                         ("tsdemux-stderr-" + std::to_string(getpid()) + "-" + std::to_string(++counter)))
                            .string();
  std::string command = shell + Quote(TSDEMUX_PATH);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  // These redirections bind to the tool alone, not to the commands in `shell`.
  command += " 2>" + Quote(errPath) + " </dev/null";

  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  // Output has been read to its end by now, so the tool cannot block on a full pipe while pclose
  // waits.
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  run.err = ReadFileBytes(errPath);
  std::filesystem::remove(errPath);
  return run;
}

// There is no shell in between, so the id returned is the tool's own and signals sent to it reach
// the tool.
int StartTool(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> words = {TSDEMUX_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into `words`, which must stay unchanged until execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return static_cast<int>(pid);
}

int WaitForTool(int pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // Death by SIGTERM, signal 15, gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
