// The operations of the host's libraries that the plug-in imports: the
// media-description library, the decoder manager and the log library.
// host/ holds stand-ins with the same interface for builds without the host.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// ---- Media-description library ------------------------------------------------

// A new, empty description (programCount 0), or null.
TS_HOST_API MediaFileDesc* TS_CALL DescCreate(void);
// Appends a program; videoCount and audioCount start at 0. The programs array may move.
TS_HOST_API int32_t TS_CALL DescAddProgram(MediaFileDesc* desc, uint32_t programNumber, uint32_t pmtPid);
// Appends a stream to videoStreams (kind 2) or audioStreams (kind 3); streams of
// kind 0 are kept where the plug-in never looks. Null when it cannot.
TS_HOST_API StreamDesc* TS_CALL DescAddStream(ProgramDesc* program, int32_t mediaKind, int32_t pid, uint32_t codecCode);
// Releases a description with everything in it; null is accepted.
TS_HOST_API int32_t TS_CALL DescRelease(MediaFileDesc* desc);
// Host-owned memory of at least size bytes, or null.
TS_HOST_API void* TS_CALL DescAlloc(int32_t size);
// A new, zeroed ExtraData record, or null.
TS_HOST_API ExtraData* TS_CALL DescNewExtraData(void);

// ---- Decoder manager ------------------------------------------------------------

// The plug-in keeps one of these per PID while probing.
struct ProbeStateRecord {
  uint32_t command;      // 1 before every probing call, 2 before the closing call
  uint32_t managerWord;  // the manager's own; the plug-in never reads it
  uint32_t codecCode;
};
static_assert(sizeof(ProbeStateRecord) == 12);

constexpr uint32_t kProbeCommandProbe = 1;
constexpr uint32_t kProbeCommandClose = 2;
constexpr int32_t kProbeRefused = -1;

// params points at offset 416 (video) or 456 (audio) of the stream's StreamDesc.
// Result -1: the manager refuses the stream; anything else: probing may go on.
TS_HOST_API int32_t TS_CALL ProbeVideoParams(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state,
                                             void* videoParams, int32_t* bitRate, int32_t reserved);
TS_HOST_API int32_t TS_CALL ProbeAudioParams(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state,
                                             void* audioParams, int32_t* bitRate, int32_t reserved);

// ---- Log library ----------------------------------------------------------------

// UTF-16 text: wchar_t on Windows, char16_t elsewhere.
#if defined(_WIN32)
typedef wchar_t LogChar;
#define TS_LOG_TEXT(s) L##s
#else
typedef char16_t LogChar;
#define TS_LOG_TEXT(s) u##s
#endif

TS_HOST_API int32_t TS_CALL LogText(const LogChar* text);
// printf-style: %d %i %u %x %X %c %s (8-bit) %ls (UTF-16) %f %e %g %%, with flags, width and precision.
TS_HOST_API int32_t TS_CALL LogFormat(const LogChar* format, ...);
