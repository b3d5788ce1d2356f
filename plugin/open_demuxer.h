// Opening a demuxer over the host's file: the probe, the seek permission, and
// the host's read mode and position for reading.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/ts_demuxer.h"

// Opens the demuxer over the host's file: probe, seek permission, read mode 1,
// positioned at the first packet. 1 when open, 0 when not.
int32_t Open(TsDemuxer& demuxer, IoCallbacks io);
