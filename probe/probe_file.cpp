// Placeholder until the probe sequence lands: every probe fails.
#include "probe/probe_file.h"

MediaFileDesc* ProbeFile(IoCallbacks, int32_t*, int32_t*) { return nullptr; }
