// GetFileInfo over any file: the whole probe.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_entry.h"
#include "tests/support/plugin_drivers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AbortOnProblem(DriveDescribe(data, size));
  return 0;
}
