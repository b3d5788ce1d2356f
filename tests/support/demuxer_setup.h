// A TsDemuxer put by hand into the state that a successful Open leaves, over
// a MemoryIo and a description built with the host library, without running
// the probe: for tests of the read path, the seek and the extra data.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_libraries.h"
#include "demux/ts_demuxer.h"
#include "tests/support/memory_io.h"

struct StreamLayout {
  int32_t mediaKind;  // 2 video, 3 audio
  int32_t pid;
};

struct ProgramLayout {
  uint32_t programNumber;
  uint32_t pmtPid;
  std::vector<StreamLayout> streams;
};

// A description with the programs and streams given; each program's
// firstAudioPid is its first audio stream's PID, as the probe sets it.
inline MediaFileDesc* BuildDescription(const std::vector<ProgramLayout>& programs) {
  MediaFileDesc* description = DescCreate();
  for (const ProgramLayout& layout : programs) {
    DescAddProgram(description, layout.programNumber, layout.pmtPid);
    ProgramDesc& program = description->programs[description->programCount - 1];
    for (const StreamLayout& stream : layout.streams) {
      DescAddStream(&program, stream.mediaKind, stream.pid, 0);
      if (stream.mediaKind == kMediaAudio && program.audioCount == 1) program.firstAudioPid = stream.pid;
    }
  }
  return description;
}

class DemuxerSetup {
 public:
  DemuxerSetup(MemoryIo& io, int32_t packetSize, int32_t startOffset, const std::vector<ProgramLayout>& programs) {
    demuxer.packetSize = packetSize;
    demuxer.startOffset = startOffset;
    TakeDescription(demuxer, BuildDescription(programs));
    demuxer.io = new IoCallbacks(io.Callbacks());
    io.position = startOffset;
    io.readMode = 1;
  }
  ~DemuxerSetup() { Release(demuxer); }
  DemuxerSetup(const DemuxerSetup&) = delete;
  DemuxerSetup& operator=(const DemuxerSetup&) = delete;

  TsDemuxer demuxer;
};
