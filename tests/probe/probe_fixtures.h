// Small fixtures shared by the tests of the later probe phases: descriptions
// built through the stand-in media-description library, and generated file
// tails of packets that cost no memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "abi/host_libraries.h"

struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using DescriptionPtr = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

inline DescriptionPtr NewDescription() { return DescriptionPtr(DescCreate()); }

inline int32_t AddProgram(MediaFileDesc& desc, uint32_t programNumber, uint32_t pmtPid = 0x1000) {
  DescAddProgram(&desc, programNumber, pmtPid);
  return desc.programCount - 1;
}

// Adds a stream as discovery leaves it (startTime -1). Pointers into a
// program's stream arrays stay valid only until the next stream is added.
inline StreamDesc& AddStream(MediaFileDesc& desc, int32_t program, int32_t mediaKind, int32_t pid, uint32_t code) {
  StreamDesc* stream = DescAddStream(&desc.programs[program], mediaKind, pid, code);
  stream->startTime = -1;
  return *stream;
}

inline StreamDesc& Video(MediaFileDesc& desc, int32_t program = 0, int32_t index = 0) {
  return desc.programs[program].videoStreams[index];
}
inline StreamDesc& Audio(MediaFileDesc& desc, int32_t program = 0, int32_t index = 0) {
  return desc.programs[program].audioStreams[index];
}

// The bytes of packets of one PID without payload start, one after another
// from file offset `from` on: a tail of filler for large files.
inline std::function<uint8_t(int64_t)> FillerPackets(int64_t from, int32_t packetSize, uint16_t pid = 0x1FFF) {
  return [from, packetSize, pid](int64_t offset) -> uint8_t {
    switch ((offset - from) % packetSize) {
      case 0: return 0x47;
      case 1: return static_cast<uint8_t>(pid >> 8);
      case 2: return static_cast<uint8_t>(pid);
      case 3: return 0x10;
      default: return 0xFF;
    }
  };
}
