// Lookups and tests on a description and on packet bytes, shared by the probe
// and the read path.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// The first stream with the PID: programs in order, video before audio in each.
StreamDesc* FindStreamByPid(const MediaFileDesc* description, uint16_t pid);

// The stream's media kind; 1 for PID 0xBF without a stream, else 0.
int32_t MediaKindOfPid(const MediaFileDesc* description, uint16_t pid);

// 1 when the decoder manager has filled the words the host needs.
int32_t StreamParamsKnown(const StreamDesc& stream);
int32_t ProgramSettled(const ProgramDesc& program);
int32_t DescriptionSettled(const MediaFileDesc& description);

// 0 when some video or audio stream of the description has bit 0 of its
// streamFlags set (its duration was taken from the file), else 1.
int32_t SeekPermission(const MediaFileDesc& description);

// Bytes that the adaptation field and its length byte occupy behind the 4-byte
// header: adaptation_field_length + 1, or 0 without an adaptation field.
inline int32_t AdaptationFieldLength(const uint8_t* packet) {
  if (!packet) return 0;
  return (packet[3] & 0x20) ? packet[4] + 1 : 0;
}
int32_t AdaptationFieldLength(const TsPacket* packet);

// PID of the transport packet at `packet` (13 bits of bytes 1 and 2).
inline uint16_t PacketPid(const uint8_t* packet) {
  return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

constexpr uint8_t kSyncByte = 0x47;
constexpr int32_t kTransportPacketSize = 188;
