// The PES header parser over packet sequences in the three framings.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"
#include "tests/support/plugin_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AbortOnProblem(DriveParser(data, size));
  return 0;
}
