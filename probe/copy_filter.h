// Copies of packets (ISO/IEC 13818-1, 2.4.3.3: a packet may be sent twice in
// a row) kept out of the probe's passes: the decoder manager would take the
// copy's bytes twice, in the middle of a frame, and a timestamp reading would
// be confirmed by its own copy.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_records.h"
#include "packet/continuity_counter.h"

// Where the packet just read begins, the file standing right after its
// `count` bytes; -1 when the host cannot tell.
inline int64_t StartOfPacketJustRead(const IoCallbacks& io, int32_t count) {
  const int64_t position = io.tell ? io.tell(io.handle) : -1;
  return position < 0 ? -1 : position - count;
}

class CopyFilter {
 public:
  CopyFilter();

  // Whether `packet`, read at byte `position`, has the continuity_counter and
  // the bytes of the packet with payload of its PID that the pass read last.
  bool IsCopy(const IoCallbacks& io, const uint8_t* packet, int64_t position);

 private:
  std::vector<CounterExpectation> counters_;  // per PID, as StepCounter keeps them
  std::vector<int64_t> lastPayload_;          // per PID, where its last packet with payload lies
};
