// The media-description library's release of ExtraData records is not part of
// the interface every host implements, so it is never linked by name: it is
// looked up in the module that provides DescNewExtraData.
#include "abi/optional_host_imports.h"

#include "abi/host_libraries.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

typedef void(TS_CALL* ReleaseExtraDataFn)(ExtraData* extra);

ReleaseExtraDataFn FindReleaseExtraData() {
#if defined(_WIN32)
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&DescNewExtraData)), &library))
    return nullptr;
  return reinterpret_cast<ReleaseExtraDataFn>(reinterpret_cast<void*>(GetProcAddress(library, "DescReleaseExtraData")));
#else
  return reinterpret_cast<ReleaseExtraDataFn>(dlsym(RTLD_DEFAULT, "DescReleaseExtraData"));
#endif
}

}  // namespace

void ReleaseExtraDataIfHostCan(ExtraData* extra) {
  if (!extra) return;
  if (ReleaseExtraDataFn release = FindReleaseExtraData()) release(extra);
}
