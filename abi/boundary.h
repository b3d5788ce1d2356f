// Calling convention and symbol visibility for everything that crosses the
// boundary between the host and the plug-in, in either direction.
#pragma once

#if defined(_WIN32)
#define TS_CALL __cdecl
#define TS_DLL_EXPORT __declspec(dllexport)
#define TS_DLL_IMPORT __declspec(dllimport)
#else
#define TS_CALL
#define TS_DLL_EXPORT __attribute__((visibility("default")))
#define TS_DLL_IMPORT
#endif

// The plug-in's two exports.
#define TS_PLUGIN_EXPORT extern "C" TS_DLL_EXPORT

// The host libraries (media description, decoder manager, log): exported by
// the library that implements them, imported by everyone else.
#if defined(TS_BUILDING_HOST_LIBRARIES)
#define TS_HOST_API extern "C" TS_DLL_EXPORT
#else
#define TS_HOST_API extern "C" TS_DLL_IMPORT
#endif
