// Declarations of the two exports, for code linked with the plug-in's objects.
#pragma once

#include "abi/host_records.h"

TS_PLUGIN_EXPORT const DemuxInfo* TS_CALL GetDemuxInfoArray(void);
TS_PLUGIN_EXPORT const FileInfoSupport* TS_CALL GetFileInfoSupport(void);
