// The operations of the two descriptor records, in table order. Each is a thin
// wrapper: null checks, then the work, with nothing thrown across the boundary.
#pragma once

#include "abi/host_records.h"

MediaFileDesc* TS_CALL GetFileInfo(IoCallbacks io);

DemuxHandle TS_CALL OpenDemux(IoCallbacks io, uint32_t arg1, uint32_t arg2, uint32_t arg3);
int32_t TS_CALL GetPacketSize(DemuxHandle demuxer);
int32_t TS_CALL ReadPacket(DemuxHandle demuxer, TsPacket* packet, int32_t mode);
int64_t TS_CALL SeekDemux(DemuxHandle demuxer, int64_t target, int32_t flags, int32_t pid);
void TS_CALL CloseDemux(DemuxHandle demuxer);
ExtraData* TS_CALL GetExtraData(DemuxHandle demuxer, int32_t pid);
