// Telling a copy of a packet from a packet that only repeats the counter:
// the earlier packet is read again from the file and compared byte for byte.
// The continuity_counter makes that needed only where it repeats, which in a
// healthy recording is nowhere.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Whether the transport packet at byte `position` has the 188 bytes of
// `packet`. The file position and the host's read mode are given back; false
// when the file cannot be read there.
bool SamePacketAt(const IoCallbacks& io, int64_t position, const uint8_t* packet);
