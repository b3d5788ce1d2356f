// Taking and giving back what an open demuxer holds.
#include "demux/ts_demuxer.h"

#include "abi/host_libraries.h"

void TakeDescription(TsDemuxer& demuxer, MediaFileDesc* description) {
  // Overwrites the pointer without releasing a description already held, so Release has to come
  // first.
  demuxer.description = description;
  BuildPidContexts(demuxer.pids, description);
}

// Leaves packetCounter, segments and videoPtsAlone as they are; only Release clears those.
void ResetReading(TsDemuxer& demuxer) {
  Reset(demuxer.pids);
  demuxer.framingOwed = 0;
  demuxer.resyncIndex = -1;
}

void Release(TsDemuxer& demuxer) {
  delete demuxer.io;
  // Nulled so that a second Release does not delete the same copy again.
  demuxer.io = nullptr;
  DescRelease(demuxer.description);
  demuxer.description = nullptr;
  demuxer.packetCounter = 0;
  demuxer.segments = SegmentMap{};
  demuxer.videoPtsAlone.clear();
  ResetReading(demuxer);
}
