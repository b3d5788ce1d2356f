// The tool's own look at a file that the plug-in would not describe, so that
// the plug-in's null result can be told in words.
#pragma once

#include <cstdint>
#include <string>

#include "probe/packet_size.h"

class HostFile;

// Why the plug-in found nothing to describe in this file, as a sentence.
std::string ExplainUndescribedFile(HostFile& file);

struct PacketPattern {
  int32_t packetSize = 0;  // 188, 192 or 204; 0 when there is no pattern
  int32_t firstSync = 0;   // offset of the first sync byte of the pattern
};

// The first size (188, 192, 204) and the first offset inside its first unit
// from which every packet-size step to the end of `bytes` holds the sync
// byte 0x47, with at least ten steps. Stricter than the probe's detection,
// whose run may start anywhere: it tells whether the file looks like a
// transport stream from its start.
PacketPattern FindPacketPattern(const uint8_t* bytes, int32_t length);

// The packet size as the plug-in's probe finds it, by the probe's own
// detection (probe/packet_size) over the first 4096 bytes of the file, zero
// where the file is shorter. 0 when no size qualifies.
int32_t DetectedPacketSize(HostFile& file);
// The same with the offset of the first packet's sync byte.
PacketSizeResult DetectedPacketLayout(HostFile& file);
