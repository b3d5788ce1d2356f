// The lines that the plug-in gives the host's log library while one of these
// lives, in UTF-16 as given.
#pragma once

#include <string>
#include <vector>

#include "host/host_extensions.h"

struct LogLines {
  LogLines() { LogSetSink(&Take, this); }
  ~LogLines() { LogSetSink(nullptr, nullptr); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  static void TS_CALL Take(void* context, const LogChar* line) {
    static_cast<LogLines*>(context)->lines.emplace_back(reinterpret_cast<const char16_t*>(line));
  }
  std::vector<std::u16string> lines;
};
