// The probe: the fixed sequence of phases that builds a file's description and
// finds its packet size and first packet.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/segment_map.h"

// The description, or null. The outputs (each may be null) are written only
// on success; segmentsOut receives each program's clock segments.
MediaFileDesc* ProbeFile(IoCallbacks io, int32_t* packetSizeOut, int32_t* startOffsetOut,
                         SegmentMap* segmentsOut = nullptr);
