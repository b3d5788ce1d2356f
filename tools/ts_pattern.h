// The tool's own look at a file that the plug-in would not describe, so that
// the plug-in's null result can be told in words.
#pragma once

#include <cstdint>
#include <string>

class HostFile;

// Why the plug-in found nothing to describe in this file, as a sentence.
std::string ExplainUndescribedFile(HostFile& file);

struct PacketPattern {
  int32_t packetSize = 0;  // 188, 192 or 204; 0 when there is no pattern
  int32_t firstSync = 0;   // offset of the first sync byte of the pattern
};

// The first offset at which every packet-size step inside `bytes`, to its
// end, holds the sync byte 0x47, with at least ten steps: the test the
// probe's packet-size detection makes on the first 4096 bytes.
PacketPattern FindPacketPattern(const uint8_t* bytes, int32_t length);

// The packet size as the plug-in's probe finds it: over the first 4096 bytes
// of the file (zero where the file is shorter), each size counts the sync
// bytes that follow its first run reaching the end of the window; among the
// sizes with at least ten, the largest count wins, a tie going to the smaller
// size. 0 when none qualifies.
int32_t DetectedPacketSize(HostFile& file);
