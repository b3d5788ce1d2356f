// Seeking by packet index or by time in one stream's clock.
#pragma once

#include <cstdint>

struct TsDemuxer;

constexpr int32_t kSeekByTime = 1;
constexpr int32_t kSeekByPacketIndex = 4;

int64_t SeekStream(TsDemuxer& demuxer, int64_t position, int32_t flags, int32_t pid);
