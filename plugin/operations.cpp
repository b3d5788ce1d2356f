// The operations behind the descriptor records.
#include "plugin/operations.h"

#include <new>

#include "demux/read_path.h"
#include "demux/seek.h"
#include "demux/vc1_extra_data.h"
#include "plugin/open_demuxer.h"
#include "probe/probe_file.h"

namespace {

TsDemuxer* AsDemuxer(DemuxHandle handle) { return static_cast<TsDemuxer*>(handle); }

// Release frees the description and the copied callbacks that the demuxer owns, so it has to run
// before the object is deleted. The pointer must not be null.
void Destroy(TsDemuxer* demuxer) {
  Release(*demuxer);
  delete demuxer;
}

}  // namespace

MediaFileDesc* TS_CALL GetFileInfo(IoCallbacks io) {
  // The probe's passes call read and seek unchecked, so both must be there; tell may be missing.
  if (!io.read || !io.seek) return nullptr;
  try {
    return ProbeFile(io, nullptr, nullptr);
  } catch (...) {
    return nullptr;
  }
}

// The three numbers are ignored. A refused open and an exception both end in Destroy, because Open
// may fail with the description already stored, as when copying the callbacks runs out of memory.
DemuxHandle TS_CALL OpenDemux(IoCallbacks io, uint32_t, uint32_t, uint32_t) {
  TsDemuxer* demuxer = new (std::nothrow) TsDemuxer();
  if (!demuxer) return nullptr;
  try {
    if (Open(*demuxer, io)) return demuxer;
  } catch (...) {}
  Destroy(demuxer);
  return nullptr;
}

int32_t TS_CALL GetPacketSize(DemuxHandle handle) {
  if (!handle) return 0;
  return AsDemuxer(handle)->packetSize;
}

int32_t TS_CALL ReadPacket(DemuxHandle handle, TsPacket* packet, int32_t mode) {
  if (!handle) return 0;
  try {
    return ReadNextPacket(*AsDemuxer(handle), packet, mode);
  } catch (...) {
    return 0;
  }
}

// A null handle gives 0, an exception -1, so the two failures differ here, unlike in ReadPacket,
// where both give 0.
int64_t TS_CALL SeekDemux(DemuxHandle handle, int64_t target, int32_t flags, int32_t pid) {
  if (!handle) return 0;
  try {
    return SeekStream(*AsDemuxer(handle), target, flags, pid);
  } catch (...) {
    return -1;
  }
}

void TS_CALL CloseDemux(DemuxHandle handle) {
  if (!handle) return;
  Destroy(AsDemuxer(handle));
}

ExtraData* TS_CALL GetExtraData(DemuxHandle handle, int32_t pid) {
  if (!handle) return nullptr;
  try {
    return GetStreamExtraData(*AsDemuxer(handle), pid);
  } catch (...) {
    return nullptr;
  }
}
