// Removal of streams and programs from a description: the one structural
// change the plug-in makes to the host's records itself.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Moves the streams behind index one place down and lowers the count.
void RemoveStream(StreamDesc* streams, int32_t& count, int32_t index);

// Frees the program's stream arrays and auxBlock and moves the programs behind it down.
void RemoveProgram(MediaFileDesc& desc, int32_t index);

// Removes every program without video and audio streams. False when none remains.
bool PruneProgramsWithoutStreams(MediaFileDesc& desc);
