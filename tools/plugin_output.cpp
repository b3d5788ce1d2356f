// Redirection of descriptor 1 and of the host log library's sink.
#include "tools/plugin_output.h"

#include <string>

#include "host/host_extensions.h"
#include "host/utf16_text.h"
#include "tools/platform.h"

namespace {

void TS_CALL LogToStderr(void*, const LogChar* line) {
  std::string text = Utf8FromUtf16(line);
  // The plug-in's lines may carry their own line end.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::fprintf(stderr, "log: %s\n", text.c_str());
}

void TS_CALL DiscardLog(void*, const LogChar*) {}

}  // namespace

PluginOutputGuard::PluginOutputGuard(bool verbose) : verbose_(verbose) {
  LogSetSink(verbose ? &LogToStderr : &DiscardLog, nullptr);
  std::fflush(stdout);
  savedStdout_ = platform::DuplicateFd(1);
  if (savedStdout_ < 0) return;
  FILE* copy = platform::OpenWriteStream(platform::DuplicateFd(savedStdout_));
  if (!copy) {
    platform::CloseFd(savedStdout_);
    savedStdout_ = -1;
    return;
  }
  int target = verbose ? platform::DuplicateFd(2) : platform::OpenNullDevice();
  if (target < 0 || !platform::RedirectFd(target, 1)) {
    if (target >= 0) platform::CloseFd(target);
    std::fclose(copy);
    platform::CloseFd(savedStdout_);
    savedStdout_ = -1;
    return;
  }
  platform::CloseFd(target);
  out_ = copy;
}

void PluginOutputGuard::Flush() {
  // Without --verbose the plug-in's text goes nowhere, in no order to keep;
  // the read loops call this once a packet, so it does nothing then.
  if (!verbose_) return;
  std::fflush(stdout);
  std::fflush(stderr);
}

PluginOutputGuard::~PluginOutputGuard() {
  std::fflush(stdout);
  if (out_ != stdout) std::fclose(out_);
  if (savedStdout_ >= 0) {
    platform::RedirectFd(savedStdout_, 1);
    platform::CloseFd(savedStdout_);
  }
  LogSetSink(nullptr, nullptr);
}
