// Standard output captured through a temporary file.
#include "tests/support/stdout_capture.h"

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  // Windows' tmpfile makes its file in the root of the drive, named by a
  // counter of each process, and fails where a test running beside this one
  // holds that name: a next call tries the next name.
  for (int attempt = 0; attempt < 100 && !file_; ++attempt) file_ = std::tmpfile();
  if (!file_) return;
  savedFd_ = dup(fileno(stdout));
  dup2(fileno(file_), fileno(stdout));
}

StdoutCapture::~StdoutCapture() { Stop(); }

void StdoutCapture::Stop() {
  if (!file_) return;
  std::fflush(stdout);
  dup2(savedFd_, fileno(stdout));
  close(savedFd_);
  std::rewind(file_);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text_.append(chunk, n);
  std::fclose(file_);
  file_ = nullptr;
}

std::string StdoutCapture::Text() {
  Stop();
  return text_;
}
