// The incremental PES header parser (ISO/IEC 13818-1, 2.4.3.6): follows one PES
// header across as many transport packets as it spans, takes PTS and DTS out
// of it and says where the elementary-stream payload lies in each packet.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "packet/transport_packet.h"

constexpr int32_t kPesCollectFixedHeader = 0;  // the 9 bytes up to PES_header_data_length
constexpr int32_t kPesCollectOptionalFields = 1;
constexpr int32_t kPesInPayload = 2;
constexpr int32_t kPesIdle = 3;  // nothing is parsed until a packet starts a PES

constexpr int32_t kPesMaxHeaderLength = 9 + 255;
constexpr uint32_t kNoTimestamp = 0xFFFFFFFF;  // 90 kHz values hold the low 32 bits of the 33

struct PesHeaderParser {
  int32_t state = kPesIdle;
  int32_t headerBytes = 0;
  int32_t pesTotalLength = 0;  // PES_packet_length + 6, or 0 when unbounded (or wrapped below the header)
  int32_t headerLength = 0;    // 9 + PES_header_data_length
  uint8_t header[kPesMaxHeaderLength] = {};
};

// Back to the fresh state: all zero, idle.
void ResetPesHeaderParser(PesHeaderParser& parser);

// One step over the payload of one transport packet. Outputs that the call
// does not store keep the values the caller preset. A null parser means a
// temporary one that starts idle.
void ParsePesHeader(PesHeaderParser* parser, bool noDtsFallback, const uint8_t* bytes, int32_t length, bool startFlag,
                    uint32_t* ptsOut, uint32_t* dtsOut, int32_t* payloadOffsetOut, int32_t* payloadLengthOut);

// 90 kHz ticks to 100 ns, rounded to the nearest unit.
int64_t TicksToHundredNs(uint32_t ticks);

// The step of a parser in state kPesInPayload, whose header lies behind: the
// elementary-stream payload runs from `at` to the end of the `length` bytes of
// transport payload (`at` is 0 in a packet that only continues the PES).
// PES_packet_length bounds the payload of the packet in which the header
// ends. A continuation packet is delivered whole: a correct PES never carries
// more than its length leaves, so a continuation that does shows a length that
// wrapped above the header size. No payload when the result is not positive.
inline int32_t PesPayloadLength(const PesHeaderParser& parser, int32_t at, int32_t length) {
  const int32_t payload = length - at;
  const bool headerEndsHere = at > 0;
  if (parser.pesTotalLength == 0 || !headerEndsHere) return payload;
  const int32_t leftInPes = parser.pesTotalLength - parser.headerBytes;
  return payload < leftInPes ? payload : leftInPes;
}

// The PES header step of FillPacketFromPes: a packet that starts a PES, or
// one whose PES header is still being collected, goes through the parser.
void FillPacketFromPesHeader(TsPacket* packet, int32_t adaptationBytes, PesHeaderParser* parser);

// Parses the packet in packet->data (mediaKind and data set by the caller) and
// writes pts, dts, payloadStart and payloadEnd. adaptationBytes is 0, or
// adaptation_field_length + 1. Every framing is parsed over the 188 bytes of
// the transport packet alone. Inline because every packet of the read path
// comes here, and nearly all of them only continue a PES whose header lies
// behind: their payload is the rest of the transport packet.
inline void FillPacketFromPes(TsPacket* packet, int32_t adaptationBytes, PesHeaderParser* parser) {
  // An adaptation field that runs past the transport packet (or a skip that
  // makes no sense) leaves the record as it is.
  if (!packet || !packet->data || adaptationBytes < 0 || adaptationBytes >= kTransportPacketSize) return;
  packet->pts = -1;
  packet->dts = -1;

  if (packet->mediaKind == kMediaVideo || packet->mediaKind == kMediaAudio) {
    const bool startsPes = StartsUnit(packet->data);
    if (parser && !startsPes && parser->state == kPesInPayload) {
      // The parser's own step in this state, without the call: a
      // continuation packet's payload is the rest of the transport packet.
      const int32_t payload = PesPayloadLength(*parser, 0, TransportPayloadLength(adaptationBytes));
      packet->payloadStart = adaptationBytes < kTransportPacketSize - kTransportHeaderSize
                                 ? kTransportHeaderSize + adaptationBytes
                                 : kTransportPacketSize;
      packet->payloadEnd = packet->payloadStart + (payload > 0 ? payload : 0);
    } else {
      FillPacketFromPesHeader(packet, adaptationBytes, parser);
    }
  }

  // The 4 bytes behind a 192-byte unit's packet and the 16 behind a 204-byte
  // unit's packet are never payload.
  if (packet->payloadEnd > kTransportPacketSize) packet->payloadEnd = kTransportPacketSize;
}
