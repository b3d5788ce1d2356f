// The plug-in's only exported symbols.
#include "plugin/exports.h"
#include "plugin/descriptor_records.h"

#if defined(_WIN32)
#include <windows.h>

// Loading and unloading do no work of the plug-in's own.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

TS_PLUGIN_EXPORT const DemuxInfo* TS_CALL GetDemuxInfoArray(void) { return kDemuxInfoArray; }

TS_PLUGIN_EXPORT const FileInfoSupport* TS_CALL GetFileInfoSupport(void) { return kFileInfoSupportArray; }
