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
  file_ = std::tmpfile();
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
