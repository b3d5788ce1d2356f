// The records that cross the boundary between the host and the plug-in, in the
// 32-bit layout of the host: little-endian integers, 32-bit pointers, IEEE 754
// doubles, UTF-16LE strings in fixed fields. Every gap is spelled out, so the
// layout is the same whether the ABI aligns 64-bit members to 4 (i386 System V)
// or to 8 (Windows), and the static_asserts below pin every offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/boundary.h"

static_assert(sizeof(void*) == 4, "the host is a 32-bit program: build with -m32 or for i686");
static_assert(sizeof(double) == 8 && sizeof(int64_t) == 8, "IEEE 754 doubles and 64-bit integers");

// Four-character codes: the first character lies in the lowest byte.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}
static_assert(FourCc("TS  ") == 0x20205354);

constexpr uint32_t kFormatCodeTs = FourCc("TS  ");
constexpr uint32_t kInterfaceCode = 15;

// Media kinds.
constexpr int32_t kMediaOther = 0;
constexpr int32_t kMediaPrivateStream2 = 1;  // only in a packet record, PID 0xBF without a stream
constexpr int32_t kMediaVideo = 2;
constexpr int32_t kMediaAudio = 3;

// ---- The host's file access -------------------------------------------------

typedef int32_t(TS_CALL* IoReadFn)(void* handle, void* buffer, int32_t count);
typedef int32_t(TS_CALL* IoSeekFn)(void* handle, int64_t offset, int32_t origin);  // 0 set, 1 current
typedef int64_t(TS_CALL* IoTellFn)(void* handle);
typedef int64_t(TS_CALL* IoGetSizeFn)(void* handle);
typedef int32_t(TS_CALL* IoSetReadModeFn)(void* handle, int32_t mode);  // gives the previous mode

struct IoCallbacks {
  void* handle;
  IoReadFn read;
  IoSeekFn seek;
  IoTellFn tell;
  IoGetSizeFn getSize;
  IoSetReadModeFn setReadMode;
  uint32_t reserved1;
  uint32_t reserved2;
};

constexpr int32_t kSeekSet = 0;
constexpr int32_t kSeekCurrent = 1;

// ---- The description records of the host's media-description library -------

struct StreamDesc {
  int32_t mediaKind;
  int32_t pid;
  uint32_t codecCode;
  int32_t probeStatus;  // 0 may be probed, -1 refused by the decoder manager
  char16_t streamName[64];
  char16_t streamDescription[128];
  double duration;  // seconds
  int32_t bitRate;
  uint8_t libraryReserved412[4];
  // Video parameter block, 416..451: the decoder manager's, except frameCount.
  uint32_t videoParams[2];
  double frameRate;
  int32_t frameCount;
  uint8_t videoParamsMore[16];
  uint32_t streamFlags;  // 3 when the duration was taken from the file
  // Audio parameter block, 456..487: the decoder manager's, except audioDuration.
  uint32_t audioParams[4];
  double audioDuration;
  uint8_t audioParamsMore[8];
  int64_t startTime;  // 100 ns, -1 until a first timestamp was seen
  int64_t relativeStart;
  uint8_t libraryReserved504[8];
};

struct ProgramDesc {
  uint32_t programNumber;
  uint32_t pmtPid;
  double duration;
  int32_t bitRate;
  int32_t videoCount;
  int32_t audioCount;
  StreamDesc* videoStreams;
  StreamDesc* audioStreams;
  int32_t firstAudioPid;
  uint8_t libraryReserved40[4];
  void* auxBlock;
};

// The extent of formatName beyond its 17 units, and everything from offset 412
// on, belong to the library.
struct MediaFileDesc {
  uint32_t formatCode;
  char16_t formatName[194];
  double duration;
  int32_t bitRate;
  int32_t programCount;
  ProgramDesc* programs;
  uint8_t libraryReserved412[4];
};

struct ExtraData {
  uint8_t* data;
  uint8_t libraryReserved4[28];
  int32_t size;
};

// ---- The packet record exchanged by ReadPacket -------------------------------

struct TsPacket {
  int32_t mediaKind;
  int32_t pid;
  uint8_t reserved8[8];
  int64_t pts;  // 100 ns, -1 none
  int64_t dts;  // 100 ns, -1 none
  uint8_t* data;
  int32_t payloadEnd;
  int32_t payloadStart;
  uint8_t reserved44[12];
};

// ---- Descriptor records returned by the exports ------------------------------

typedef void* DemuxHandle;

typedef DemuxHandle(TS_CALL* OpenDemuxFn)(IoCallbacks io, uint32_t arg1, uint32_t arg2, uint32_t arg3);
typedef int32_t(TS_CALL* GetPacketSizeFn)(DemuxHandle demuxer);
typedef int32_t(TS_CALL* ReadPacketFn)(DemuxHandle demuxer, TsPacket* packet, int32_t mode);
typedef int64_t(TS_CALL* SeekDemuxFn)(DemuxHandle demuxer, int64_t target, int32_t flags, int32_t pid);
typedef void(TS_CALL* CloseDemuxFn)(DemuxHandle demuxer);
typedef ExtraData*(TS_CALL* GetExtraDataFn)(DemuxHandle demuxer, int32_t pid);
typedef MediaFileDesc*(TS_CALL* GetFileInfoFn)(IoCallbacks io);

// ReadPacket's modes: every packet, or the packets of the PID asked for.
constexpr int32_t kReadAnyPid = 0;
constexpr int32_t kReadOnePid = 1;

// SeekDemux's flags: bit 2 positions by packet index and is tested first;
// otherwise 0 or bit 0 seeks by time in one stream's clock.
constexpr int32_t kSeekByTime = 1;
constexpr int32_t kSeekByPacketIndex = 4;

struct DemuxInfo {
  char16_t name[128];
  uint32_t formatCode;
  uint32_t interfaceCode;
  OpenDemuxFn OpenDemux;
  GetPacketSizeFn GetPacketSize;
  ReadPacketFn ReadPacket;
  SeekDemuxFn SeekDemux;
  CloseDemuxFn CloseDemux;
  GetExtraDataFn GetExtraData;
};

struct FileInfoSupport {
  char16_t name[128];
  uint32_t formatCode;
  char16_t extensions[128];
  uint32_t interfaceCode;
  GetFileInfoFn GetFileInfo;
};

typedef const DemuxInfo*(TS_CALL* GetDemuxInfoArrayFn)(void);
typedef const FileInfoSupport*(TS_CALL* GetFileInfoSupportFn)(void);

// ---- Layout pins ---------------------------------------------------------------

static_assert(sizeof(IoCallbacks) == 32);
static_assert(offsetof(IoCallbacks, handle) == 0 && offsetof(IoCallbacks, read) == 4 &&
              offsetof(IoCallbacks, seek) == 8 && offsetof(IoCallbacks, tell) == 12 &&
              offsetof(IoCallbacks, getSize) == 16 && offsetof(IoCallbacks, setReadMode) == 20 &&
              offsetof(IoCallbacks, reserved1) == 24 && offsetof(IoCallbacks, reserved2) == 28);

static_assert(sizeof(StreamDesc) == 512);
static_assert(offsetof(StreamDesc, mediaKind) == 0 && offsetof(StreamDesc, pid) == 4 &&
              offsetof(StreamDesc, codecCode) == 8 && offsetof(StreamDesc, probeStatus) == 12 &&
              offsetof(StreamDesc, streamName) == 16 && offsetof(StreamDesc, streamDescription) == 144 &&
              offsetof(StreamDesc, duration) == 400 && offsetof(StreamDesc, bitRate) == 408 &&
              offsetof(StreamDesc, videoParams) == 416 && offsetof(StreamDesc, frameRate) == 424 &&
              offsetof(StreamDesc, frameCount) == 432 && offsetof(StreamDesc, streamFlags) == 452 &&
              offsetof(StreamDesc, audioParams) == 456 && offsetof(StreamDesc, audioDuration) == 472 &&
              offsetof(StreamDesc, startTime) == 488 && offsetof(StreamDesc, relativeStart) == 496);

static_assert(sizeof(ProgramDesc) == 48);
static_assert(offsetof(ProgramDesc, programNumber) == 0 && offsetof(ProgramDesc, pmtPid) == 4 &&
              offsetof(ProgramDesc, duration) == 8 && offsetof(ProgramDesc, bitRate) == 16 &&
              offsetof(ProgramDesc, videoCount) == 20 && offsetof(ProgramDesc, audioCount) == 24 &&
              offsetof(ProgramDesc, videoStreams) == 28 && offsetof(ProgramDesc, audioStreams) == 32 &&
              offsetof(ProgramDesc, firstAudioPid) == 36 && offsetof(ProgramDesc, auxBlock) == 44);

static_assert(sizeof(MediaFileDesc) == 416);
static_assert(offsetof(MediaFileDesc, formatCode) == 0 && offsetof(MediaFileDesc, formatName) == 4 &&
              offsetof(MediaFileDesc, duration) == 392 && offsetof(MediaFileDesc, bitRate) == 400 &&
              offsetof(MediaFileDesc, programCount) == 404 && offsetof(MediaFileDesc, programs) == 408);

static_assert(sizeof(ExtraData) == 36);
static_assert(offsetof(ExtraData, data) == 0 && offsetof(ExtraData, size) == 32);

static_assert(sizeof(TsPacket) == 56);
static_assert(offsetof(TsPacket, mediaKind) == 0 && offsetof(TsPacket, pid) == 4 && offsetof(TsPacket, pts) == 16 &&
              offsetof(TsPacket, dts) == 24 && offsetof(TsPacket, data) == 32 && offsetof(TsPacket, payloadEnd) == 36 &&
              offsetof(TsPacket, payloadStart) == 40);

static_assert(sizeof(DemuxInfo) == 288);
static_assert(offsetof(DemuxInfo, name) == 0 && offsetof(DemuxInfo, formatCode) == 256 &&
              offsetof(DemuxInfo, interfaceCode) == 260 && offsetof(DemuxInfo, OpenDemux) == 264 &&
              offsetof(DemuxInfo, GetPacketSize) == 268 && offsetof(DemuxInfo, ReadPacket) == 272 &&
              offsetof(DemuxInfo, SeekDemux) == 276 && offsetof(DemuxInfo, CloseDemux) == 280 &&
              offsetof(DemuxInfo, GetExtraData) == 284);

static_assert(sizeof(FileInfoSupport) == 524);
static_assert(offsetof(FileInfoSupport, name) == 0 && offsetof(FileInfoSupport, formatCode) == 256 &&
              offsetof(FileInfoSupport, extensions) == 260 && offsetof(FileInfoSupport, interfaceCode) == 516 &&
              offsetof(FileInfoSupport, GetFileInfo) == 520);
