// Read mode 0 for as long as a scope looks around the file, and the host's
// previous mode given back when it ends. No callbacks, or a host without
// setReadMode, are left alone.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

class ReadModeZero {
 public:
  explicit ReadModeZero(const IoCallbacks* io)
      : io_(io && io->setReadMode ? io : nullptr), previous_(io_ ? io_->setReadMode(io_->handle, 0) : 0) {}
  ~ReadModeZero() {
    if (io_) io_->setReadMode(io_->handle, previous_);
  }
  ReadModeZero(const ReadModeZero&) = delete;
  ReadModeZero& operator=(const ReadModeZero&) = delete;

 private:
  const IoCallbacks* io_;
  int32_t previous_;
};
