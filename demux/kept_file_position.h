// The file position and the host's read mode kept while the read path looks
// elsewhere in the file (at a discontinuity), and given back afterwards.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

class KeptFilePosition {
 public:
  explicit KeptFilePosition(const IoCallbacks& io)
      : io_(io), position_(io.tell(io.handle)), mode_(io.setReadMode ? io.setReadMode(io.handle, 0) : 0) {}
  ~KeptFilePosition() {
    io_.seek(io_.handle, position_, kSeekSet);
    if (io_.setReadMode) io_.setReadMode(io_.handle, mode_);
  }
  KeptFilePosition(const KeptFilePosition&) = delete;
  KeptFilePosition& operator=(const KeptFilePosition&) = delete;

  // Where the file stood: just after the packet being delivered.
  int64_t position() const { return position_; }

 private:
  const IoCallbacks& io_;
  int64_t position_;
  int32_t mode_;
};
