// What the stand-in host libraries offer beyond the plug-in's imports: a log
// sink that hosts and tests can set, and failure injection for tests.
#pragma once

#include <cstdint>

#include "abi/host_libraries.h"

// Releases an ExtraData record and its bytes; null is accepted. Not among the
// plug-in's imports: it looks it up at run time (abi/optional_host_imports.h).
TS_HOST_API void TS_CALL DescReleaseExtraData(ExtraData* extra);

// Receives every log line; null restores the default (standard error, UTF-8).
typedef void(TS_CALL* LogSinkFn)(void* context, const LogChar* line);
TS_HOST_API void TS_CALL LogSetSink(LogSinkFn sink, void* context);

// Makes the given operation of the media-description library fail (give null)
// once it has succeeded `successes` more times; a negative count switches the
// injection off. Only for tests: one process-wide setting.
enum HostFailingOperation : int32_t {
  kFailDescCreate = 0,
  kFailDescAddStream = 1,
  kFailDescAlloc = 2,
  kFailDescNewExtraData = 3,
};
TS_HOST_API void TS_CALL HostFailAfter(int32_t operation, int32_t successes);
