// Keeps the plug-in's own text out of the tool's output. The plug-in prints
// its table dumps and a progress line on standard output, from inside the
// same process, and the host log library writes its lines to a sink. While a
// PluginOutputGuard lives, descriptor 1 goes to standard error (--verbose) or
// nowhere, and the tool writes its own output to `out`, a copy of the
// original standard output.
#pragma once

#include <cstdio>

class PluginOutputGuard {
 public:
  explicit PluginOutputGuard(bool verbose);
  ~PluginOutputGuard();
  PluginOutputGuard(const PluginOutputGuard&) = delete;
  PluginOutputGuard& operator=(const PluginOutputGuard&) = delete;

  // The tool's own output.
  FILE* out() const { return out_; }
  // Pushes what the plug-in printed so far to where it goes; call after
  // every plug-in call, so that --verbose keeps the order of events.
  void Flush();

 private:
  FILE* out_ = stdout;
  int savedStdout_ = -1;
  bool verbose_;
};
