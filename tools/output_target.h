// Where a command writes a file of its output, so that nothing the run did
// not make is lost. A regular file (or a new name) is written under a
// temporary name beside it and renamed over it once it is complete: a run
// that fails or is interrupted removes only its temporary file, and a file
// of that name keeps its old content. A device, a FIFO or any other file
// that is not regular is written in place and never removed. "-" (and the
// names of standard output) is the tool's standard output.
#pragma once

#include <cstdio>
#include <string>

class OutputTarget {
 public:
  // Opens the target; `standardOutput` is the stream for "-". Throws
  // ToolError (kExitFile) saying why.
  OutputTarget(const std::string& path, FILE* standardOutput);
  // Without Commit: closes and removes the temporary file.
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  FILE* Stream() const { return stream_; }
  bool IsStandardOutput() const { return standardOutput_; }
  // Flushes and closes the file and puts it in place; throws ToolError
  // (kExitFile) when something did not reach it. `writeError` is the errno
  // of a write that failed earlier on another thread, or 0.
  void Commit(int writeError = 0);

 private:
  void Discard();

  std::string path_;           // as given, for messages
  std::string placedPath_;     // where the file goes: path_, or the file a link names
  std::string temporaryPath_;  // empty: written in place
  FILE* stream_ = nullptr;
  bool standardOutput_ = false;
};
