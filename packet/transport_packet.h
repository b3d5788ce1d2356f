// The transport packet's syntax (ISO/IEC 13818-1, 2.4.3.2 and 2.4.3.3): the
// sync byte, the 4-byte header's fields, the adaptation field's length and
// the packet sizes of the three framings. Bytes only: no host records.
#pragma once

#include <cstdint>

constexpr uint8_t kSyncByte = 0x47;
constexpr int32_t kTransportPacketSize = 188;
constexpr int32_t kTransportHeaderSize = 4;

// The packet sizes of the three framings: a unit is read from a sync byte on,
// so a 192-byte unit ends with the next packet's 4-byte prefix and a 204-byte
// unit with the packet's 16 trailing bytes.
constexpr int32_t kPacketSize188 = 188;  // plain transport packets
constexpr int32_t kPacketSize192 = 192;  // a 4-byte prefix before each packet
constexpr int32_t kPacketSize204 = 204;  // 16 trailing bytes after each packet
constexpr int32_t kPacketSizes[] = {kPacketSize188, kPacketSize192, kPacketSize204};  // in order of preference
constexpr int32_t kMaxFramingBytes = kPacketSize204 - kTransportPacketSize;

inline bool ValidPacketSize(int32_t size) {
  return size == kPacketSize188 || size == kPacketSize192 || size == kPacketSize204;
}

// Whether a read of `count` bytes holds a whole transport packet: a full
// block, or, at the end of a file of 192- or 204-byte units, a last block cut
// short after its 188 bytes (the last packet of a 192-byte file is never
// followed by the prefix that completes its block).
inline bool HoldsTransportPacket(int32_t count, int32_t packetSize) {
  return count == packetSize || (count >= kTransportPacketSize && count < packetSize);
}

// PID of the transport packet at `packet` (13 bits of bytes 1 and 2).
inline uint16_t PacketPid(const uint8_t* packet) {
  return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
}

// payload_unit_start_indicator: the payload starts a PES packet or a section.
inline bool StartsUnit(const uint8_t* packet) { return (packet[1] & 0x40) != 0; }

// adaptation_field_control: whether the packet carries a payload.
inline bool CarriesPayload(const uint8_t* packet) { return (packet[3] & 0x10) != 0; }

// Bytes that the adaptation field and its length byte occupy behind the 4-byte
// header: adaptation_field_length + 1, or 0 without an adaptation field.
inline int32_t AdaptationFieldLength(const uint8_t* packet) {
  if (!packet) return 0;
  return (packet[3] & 0x20) ? packet[4] + 1 : 0;
}

// Where the payload begins: behind the header and the adaptation field.
inline int32_t PayloadOffset(const uint8_t* packet) { return kTransportHeaderSize + AdaptationFieldLength(packet); }

// Bytes of payload that one packet holds behind its 4-byte header and
// adaptation field: never past byte 188, whatever the framing, and none when
// the adaptation field reaches byte 188.
inline int32_t TransportPayloadLength(int32_t adaptationBytes) {
  const int32_t length = kTransportPacketSize - kTransportHeaderSize - adaptationBytes;
  return length > 0 ? length : 0;
}
