// The file position and the host's read mode kept while the read path looks
// elsewhere in the file (at a discontinuity), and given back afterwards.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "abi/read_mode_zero.h"

class KeptFilePosition {
 public:
  explicit KeptFilePosition(const IoCallbacks& io) : io_(io), position_(io.tell(io.handle)), readMode_(&io) {}
  // The position goes back before the mode (the members end after the body).
  ~KeptFilePosition() { io_.seek(io_.handle, position_, kSeekSet); }
  KeptFilePosition(const KeptFilePosition&) = delete;
  KeptFilePosition& operator=(const KeptFilePosition&) = delete;

  // Where the file stood: just after the packet being delivered.
  int64_t position() const { return position_; }

 private:
  const IoCallbacks& io_;
  int64_t position_;
  ReadModeZero readMode_;
};
