// Several demuxers over the same file, each over a file access of its own
// whose loads the others share, read in one pass: the reader that lags
// furthest behind steps until it passes the next one, so that all of them
// read the same stretch of the file at about the same time and the file is
// read from the disk once. An interrupt ends the pass (StopIfInterrupted).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/progress_bar.h"
#include "tools/tool_error.h"

// Reader: bool Done() const; int64_t Position() const (of its file access);
// void Step() (reads one packet, or finds the end and becomes Done).
template <typename Reader>
void ReadSideBySide(const std::vector<std::unique_ptr<Reader>>& readers, ProgressBar& progress) {
  for (;;) {
    Reader* next = nullptr;
    int64_t bound = INT64_MAX;
    for (const auto& reader : readers) {
      if (reader->Done()) continue;
      if (!next || reader->Position() < next->Position()) {
        if (next) bound = next->Position();
        next = reader.get();
      } else {
        bound = std::min(bound, reader->Position());
      }
    }
    if (!next) break;
    do {
      StopIfInterrupted();
      next->Step();
    } while (!next->Done() && next->Position() <= bound);
    progress.Update(next->Position());
  }
  progress.Finish();
}
