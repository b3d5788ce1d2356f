// Which header reader reads which codec code.
#pragma once

#include <cstdint>
#include <memory>

#include "host/codecs/header_reader.h"

// A new reader for the video or audio codec code, or null when the manager
// cannot read that code at all.
std::unique_ptr<VideoHeaderReader> MakeVideoReader(uint32_t codecCode);
std::unique_ptr<AudioHeaderReader> MakeAudioReader(uint32_t codecCode);

bool ReadsVideoCode(uint32_t codecCode);
bool ReadsAudioCode(uint32_t codecCode);
