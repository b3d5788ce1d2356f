// A demuxer session over any file: OpenDemux, then reads, seeks and extra data
// in an order, with arguments and host faults taken from the input's last bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"
#include "tests/support/plugin_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AbortOnProblem(DriveSession(data, size));
  return 0;
}
