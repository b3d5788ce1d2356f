// The fuzz targets' shared start-up: the plug-in's table dumps go to standard
// output and its log lines to the host's log; neither tells a fuzzer anything.
#include "fuzz/fuzz_entry.h"

#include <cstdio>
#include <cstdlib>

#include <sanitizer/common_interface_defs.h>

#include "tests/support/plugin_drivers.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SilenceHostLog();
  if (!std::freopen("/dev/null", "w", stdout)) std::fclose(stdout);
  return 0;
}

void AbortOnProblem(const std::string& problem) {
  if (problem.empty()) return;
  // The sanitizers' report descriptor, which libFuzzer keeps open when it closes stderr.
  __sanitizer_report_error_summary(("broken promise: " + problem).c_str());
  std::abort();
}
