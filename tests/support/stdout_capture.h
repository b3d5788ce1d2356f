// Captures what the process writes to its standard output between
// construction and Text(): the file descriptor is pointed at a temporary file.
#pragma once

#include <cstdio>
#include <string>

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture (restoring standard output) and gives what was written.
  std::string Text();

 private:
  void Stop();
  int savedFd_ = -1;
  std::FILE* file_ = nullptr;
  std::string text_;
};
