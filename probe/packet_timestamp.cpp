// The decode timestamp of one transport packet, parsed on its own.
#include "probe/packet_timestamp.h"

#include "demux/pes_header_parser.h"
#include "packet/transport_packet.h"

uint32_t PacketDecodeTimestamp(const uint8_t* packet) {
  const int32_t skip = AdaptationFieldLength(packet);
  // Up to byte 188 only: the prefix of the next 192-byte unit and the 16
  // trailing bytes of a 204-byte one are no part of the transport packet.
  const int32_t length = TransportPayloadLength(skip);
  uint32_t pts = kNoTimestamp, dts = kNoTimestamp;
  if (length <= 0) return dts;
  int32_t payloadOffset = 0, payloadLength = 0;
  ParsePesHeader(nullptr, false, packet + kTransportHeaderSize + skip, length, StartsUnit(packet), &pts, &dts,
                 &payloadOffset, &payloadLength);
  return dts;
}
