// Seeking by packet index or by time in one stream's clock.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

struct TsDemuxer;

int64_t SeekStream(TsDemuxer& demuxer, int64_t position, int32_t flags, int32_t pid);
