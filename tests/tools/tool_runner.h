// Runs the built tsdemux as a person would, and gives back what it printed
// on standard output and standard error and its exit code.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `shell` runs before the tool in the same shell, e.g. "ulimit -f 4;" or
// "exec >/dev/full;".
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& shell = "");

// The tool started in the background, its standard output and error going
// to the files named; the process id. WaitForTool gives its exit code, or
// 128 + the signal that ended it.
int StartTool(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath);
int WaitForTool(int pid);

std::string SamplePath(const std::string& name);
std::string ReadFileBytes(const std::string& path);
// A fresh, empty folder under the system's temporary folder.
std::string MakeTempFolder(const std::string& label);
