// The sequence-header bytes of VC-1 streams, handed to the host as extra data.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

struct TsDemuxer;

// Offset of the first start code other than a sequence header (0x0F) or an
// entry-point header (0x0E); 0 when there is none or it lies at offset 0.
int32_t FindSequenceHeaderEnd(const uint8_t* bytes, int32_t length);

ExtraData* GetStreamExtraData(TsDemuxer& demuxer, int32_t pid);
