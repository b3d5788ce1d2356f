// Packet-size detection from the first bytes of a file.
#pragma once

#include <cstdint>

#include "packet/transport_packet.h"

constexpr int32_t kDetectionWindowSize = 4096;
// A stride qualifies with more than this many followers: at least 10.
constexpr int32_t kDetectionThreshold = 10;

struct PacketSizeResult {
  int32_t packetSize = 0;   // 188, 192, 204, or 0 when no stride qualifies
  int32_t firstOffset = 0;  // offset of the first packet's sync byte
};

// `window`: the first kDetectionWindowSize bytes of the file, zero where the
// file did not deliver them. Among the strides with at least 10 followers the
// one with the most wins; equal counts go to the smaller size. When no stride
// qualifies, one whose sync bytes come in runs between short gaps may
// (DetectGappedPacketSize).
PacketSizeResult DetectPacketSize(const uint8_t* window);
