// Opening and releasing a demuxer.
#include "plugin/ts_demuxer.h"

#include <new>

#include "plugin/host_libraries.h"
#include "probe/probe_file.h"

namespace {

// Bit 0 of streamFlags: the stream's duration was taken from the file, so time
// positions in it cannot be trusted.
bool AnyStreamForbidsSeeking(const MediaFileDesc& description) {
  for (int32_t p = 0; p < description.programCount; ++p) {
    const ProgramDesc& program = description.programs[p];
    for (int32_t i = 0; i < program.videoCount; ++i)
      if (program.videoStreams[i].streamFlags & 1) return true;
    for (int32_t i = 0; i < program.audioCount; ++i)
      if (program.audioStreams[i].streamFlags & 1) return true;
  }
  return false;
}

void DropHoldings(TsDemuxer& demuxer) {
  delete demuxer.io;
  demuxer.io = nullptr;
  DescRelease(demuxer.description);
  demuxer.description = nullptr;
  demuxer.packetCounter = 0;
}

}  // namespace

int32_t Open(TsDemuxer& demuxer, IoCallbacks io) {
  DropHoldings(demuxer);
  if (!io.handle || !io.seek) return 0;
  if (io.setReadMode) io.setReadMode(io.handle, 0);

  demuxer.description = ProbeFile(io, &demuxer.packetSize, &demuxer.startOffset);
  if (!demuxer.description) return 0;

  demuxer.seekAllowed = AnyStreamForbidsSeeking(*demuxer.description) ? 0 : 1;
  demuxer.packetCounter = 0;
  if (io.setReadMode) io.setReadMode(io.handle, 1);
  io.seek(io.handle, static_cast<int64_t>(demuxer.startOffset), kSeekSet);

  demuxer.io = new (std::nothrow) IoCallbacks(io);
  return demuxer.io ? 1 : 0;
}

void Release(TsDemuxer& demuxer) {
  DropHoldings(demuxer);
  demuxer.timestampTracks.clear();
}
