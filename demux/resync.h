// Resynchronisation after a block that does not begin with the sync byte: the
// packet reader and the probe's forward scans recover the same way.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// The block of `packetSize` bytes just read into `packet` does not begin with
// 0x47: the 1024 bytes from its first byte on are searched (FindResyncStart),
// the packet found is copied into `packet` and the file positioned right
// after it. On failure the file stays where the window read left it and
// `badBlock` (when not null) holds the bad block's offset, or -1 when the
// host cannot tell it.
bool ResynchroniseAfterBadBlock(const IoCallbacks& io, int32_t packetSize, uint8_t* packet, int64_t* badBlock);

// For the probe's forward scans, after a read of `count` bytes into `packet`
// that holds a transport packet: true when the packet begins with the sync
// byte, after a resynchronisation if need be. False when none was found; the
// file then stands right after the bad block, so that a scan that reads on
// stays in step with the packets around a damaged one. A block cut short at
// the end of the file is not searched.
bool StayInStep(const IoCallbacks& io, uint8_t* packet, int32_t packetSize, int32_t count);
