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

ToolRun RunTool(const std::vector<std::string>& arguments);

std::string SamplePath(const std::string& name);
std::string ReadFileBytes(const std::string& path);
// A fresh, empty folder under the system's temporary folder.
std::string MakeTempFolder(const std::string& label);
