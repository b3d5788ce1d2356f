// The stand-in decoder manager. It fills nothing yet: every stream stays
// unsettled and probing goes on to its limits.
#include "plugin/host_libraries.h"

TS_HOST_API int32_t TS_CALL ProbeVideoParams(uint32_t, TsPacket*, ProbeStateRecord*, void*, int32_t*, int32_t) {
  return 0;
}

TS_HOST_API int32_t TS_CALL ProbeAudioParams(uint32_t, TsPacket*, ProbeStateRecord*, void*, int32_t*, int32_t) {
  return 0;
}
