// A demuxer set up by hand over memory, for tests of the read path, the seek
// and the extra data without the probe: packet geometry, I/O copy and a
// description of one program with the given streams.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_libraries.h"
#include "demux/ts_demuxer.h"
#include "tests/support/memory_io.h"

struct FixtureStream {
  int32_t mediaKind;
  int32_t pid;
  uint32_t codecCode;
};

class HandBuiltDemuxer {
 public:
  HandBuiltDemuxer(std::vector<uint8_t> bytes, int32_t packetSize, int32_t startOffset,
                   const std::vector<FixtureStream>& streams, double duration = 10.0)
      : memory(std::move(bytes)) {
    demuxer.packetSize = packetSize;
    demuxer.startOffset = startOffset;
    demuxer.io = new IoCallbacks(memory.Callbacks());
    MediaFileDesc* description = DescCreate();
    DescAddProgram(description, 1, 0x100);
    for (const FixtureStream& s : streams) DescAddStream(&description->programs[0], s.mediaKind, s.pid, s.codecCode);
    description->duration = duration;
    TakeDescription(demuxer, description);
    memory.position = startOffset;
  }
  ~HandBuiltDemuxer() { Release(demuxer); }
  HandBuiltDemuxer(const HandBuiltDemuxer&) = delete;
  HandBuiltDemuxer& operator=(const HandBuiltDemuxer&) = delete;

  MemoryIo memory;
  TsDemuxer demuxer;
};
