// Opening a demuxer: everything the host's OpenDemux does before the first read.
#include "plugin/open_demuxer.h"

#include <new>

#include "abi/description_queries.h"
#include "probe/probe_file.h"

int32_t Open(TsDemuxer& demuxer, IoCallbacks io) {
  Release(demuxer);
  if (!io.handle || !io.seek) return 0;
  if (io.setReadMode) io.setReadMode(io.handle, 0);

  MediaFileDesc* const description = ProbeFile(io, &demuxer.packetSize, &demuxer.startOffset, &demuxer.segments);
  if (!description) return 0;
  TakeDescription(demuxer, description);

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
