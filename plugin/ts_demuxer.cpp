// Opening and releasing a demuxer.
#include "plugin/ts_demuxer.h"

#include <new>

#include "plugin/host_libraries.h"
#include "probe/probe_file.h"

namespace {

void DropHoldings(TsDemuxer& demuxer) {
  delete demuxer.io;
  demuxer.io = nullptr;
  DescRelease(demuxer.description);
  demuxer.description = nullptr;
  demuxer.packetCounter = 0;
  demuxer.framingOwed = 0;
}

}  // namespace

// Bit 0 of streamFlags: the stream's duration was taken from the file, so time
// positions in it cannot be trusted. Programs in order, video before audio.
int32_t SeekPermission(const MediaFileDesc& description) {
  if (!description.programs) return 1;
  for (int32_t p = 0; p < description.programCount; ++p) {
    const ProgramDesc& program = description.programs[p];
    for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i)
      if (program.videoStreams[i].streamFlags & 1) return 0;
    for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i)
      if (program.audioStreams[i].streamFlags & 1) return 0;
  }
  return 1;
}

int32_t Open(TsDemuxer& demuxer, IoCallbacks io) {
  DropHoldings(demuxer);
  if (!io.handle || !io.seek) return 0;
  if (io.setReadMode) io.setReadMode(io.handle, 0);

  demuxer.description = ProbeFile(io, &demuxer.packetSize, &demuxer.startOffset);
  if (!demuxer.description) return 0;

  demuxer.seekAllowed = SeekPermission(*demuxer.description);
  demuxer.packetCounter = 0;
  // The copy is made before the host sees read mode 1, so that running out of
  // memory here fails the open like a failed probe: read mode 0.
  IoCallbacks* copy = new (std::nothrow) IoCallbacks(io);
  if (!copy) return 0;
  if (io.setReadMode) io.setReadMode(io.handle, 1);
  io.seek(io.handle, static_cast<int64_t>(demuxer.startOffset), kSeekSet);
  demuxer.io = copy;
  return 1;
}

void Release(TsDemuxer& demuxer) {
  DropHoldings(demuxer);
  demuxer.timestampTracks.clear();
}
