// The incremental PES header parser and its per-packet wrapper, which writes
// the payload bounds and the timestamps (in 100 ns) into the packet record.
#include "demux/pes_header_parser.h"

#include <algorithm>
#include <cstring>

#include "packet/clock.h"

namespace {

constexpr int32_t kFixedHeaderLength = 9;       // up to and including PES_header_data_length
constexpr int32_t kPtsFieldEnd = 9 + 5;         // PTS in header bytes 9..13
constexpr int32_t kDtsFieldEnd = 9 + 10;        // DTS in header bytes 14..18
constexpr int64_t kMaxPtsDtsDistance = 540000;  // 6 s in 90 kHz ticks

// stream_id values whose PES packets carry the optional header of
// ISO/IEC 13818-1 Table 2-21 and are handed out: audio, video,
// private_stream_1 and extended_stream_id.
bool AcceptedStreamId(uint8_t id) { return (id >= 0xC0 && id <= 0xEF) || id == 0xBD || id == 0xFD; }

// A 33-bit PTS or DTS field reduced to its low 32 bits: the marker bits and
// bit 32 fall away in the 32-bit arithmetic.
uint32_t ReadTimestamp(const uint8_t* b) {
  const uint32_t high =
      ((static_cast<uint32_t>(b[0]) & 0xFE) << 14) | (((static_cast<uint32_t>(b[1]) << 8) | b[2]) >> 1);
  return (high << 15) | (((static_cast<uint32_t>(b[3]) << 8) | b[4]) >> 1);
}

// The header is complete: store the timestamps it carries. Only bytes that
// PES_header_data_length covers are read; flags '11' over a header holding
// the PTS alone count as flags '10'.
void TakeTimestamps(const PesHeaderParser& p, bool noDtsFallback, uint32_t* ptsOut, uint32_t* dtsOut) {
  const int32_t flags = p.header[7] >> 6;
  if (flags < 2 || p.headerLength < kPtsFieldEnd) return;
  const uint32_t pts = ReadTimestamp(p.header + 9);
  if (flags == 3 && p.headerLength >= kDtsFieldEnd) {
    uint32_t dts = ReadTimestamp(p.header + 14);
    // Modulo 2^32: around a crossing of the 32-bit clock a PTS that wrapped
    // still lies close to its DTS that did not.
    const int32_t distance = static_cast<int32_t>(pts - dts);
    if (distance > kMaxPtsDtsDistance || distance < -kMaxPtsDtsDistance) dts = pts;
    if (ptsOut) *ptsOut = pts;
    if (dtsOut) *dtsOut = dts;
    return;
  }
  if (ptsOut) *ptsOut = pts;
  if (!noDtsFallback && dtsOut) *dtsOut = pts;
}

}  // namespace

void ResetPesHeaderParser(PesHeaderParser& parser) { parser = PesHeaderParser{}; }

void ParsePesHeader(PesHeaderParser* parser, bool noDtsFallback, const uint8_t* bytes, int32_t length, bool startFlag,
                    uint32_t* ptsOut, uint32_t* dtsOut, int32_t* payloadOffsetOut, int32_t* payloadLengthOut) {
  if (!parser) {
    // Built only here: clearing a parser's header buffer on every packet of
    // the read path would cost more than the parse itself.
    PesHeaderParser temporary;
    ParsePesHeader(&temporary, noDtsFallback, bytes, length, startFlag, ptsOut, dtsOut, payloadOffsetOut,
                   payloadLengthOut);
    return;
  }
  PesHeaderParser& p = *parser;

  // A new PES always starts from scratch and abandons the one being followed.
  if (startFlag) {
    p.state = kPesCollectFixedHeader;
    p.headerBytes = 0;
  }
  if (!bytes) return;

  int32_t at = 0;
  while (at < length) {
    switch (p.state) {
      case kPesCollectFixedHeader: {
        const int32_t n = std::min(kFixedHeaderLength - p.headerBytes, length - at);
        std::memcpy(p.header + p.headerBytes, bytes + at, static_cast<size_t>(n));
        p.headerBytes += n;
        at += n;
        if (p.headerBytes < kFixedHeaderLength) break;
        if (p.header[0] != 0x00 || p.header[1] != 0x00 || p.header[2] != 0x01 || !AcceptedStreamId(p.header[3])) {
          p.state = kPesIdle;
          break;
        }
        const int32_t packetLength = (p.header[4] << 8) | p.header[5];
        p.headerLength = kFixedHeaderLength + p.header[8];
        p.pesTotalLength = packetLength == 0 ? 0 : packetLength + 6;
        // A PES that cannot even hold its own header has a length that
        // wrapped: muxers write the 16-bit field of a video PES above 64 KiB
        // modulo 65536 instead of 0. Taken as unbounded.
        if (p.pesTotalLength < p.headerLength) p.pesTotalLength = 0;
        p.state = kPesCollectOptionalFields;
        break;
      }
      case kPesCollectOptionalFields: {
        const int32_t n = std::min(p.headerLength - p.headerBytes, length - at);
        std::memcpy(p.header + p.headerBytes, bytes + at, static_cast<size_t>(n));
        p.headerBytes += n;
        at += n;
        if (p.headerBytes < p.headerLength) break;
        TakeTimestamps(p, noDtsFallback, ptsOut, dtsOut);
        p.state = kPesInPayload;
        break;
      }
      case kPesInPayload: {
        const int32_t payload = PesPayloadLength(p, at, length);
        if (payload > 0) {
          if (payloadOffsetOut) *payloadOffsetOut = at;
          if (payloadLengthOut) *payloadLengthOut = payload;
        }
        return;
      }
      default: return;
    }
  }
}

void FillPacketFromPesHeader(TsPacket* packet, int32_t adaptationBytes, PesHeaderParser* parser) {
  uint32_t pts = kNoTimestamp;
  uint32_t dts = kNoTimestamp;
  int32_t payloadOffset = 0;
  int32_t payloadLength = 0;
  const uint8_t* data = packet->data;
  ParsePesHeader(parser, packet->mediaKind == kMediaVideo, data + 4 + adaptationBytes,
                 TransportPayloadLength(adaptationBytes), StartsUnit(data), &pts, &dts, &payloadOffset, &payloadLength);
  // An adaptation field that ends past the transport packet leaves an empty
  // payload at its end, never one that starts behind where it stops.
  packet->payloadStart = std::min(4 + adaptationBytes + payloadOffset, kTransportPacketSize);
  packet->payloadEnd = packet->payloadStart + payloadLength;
  if (pts != kNoTimestamp) packet->pts = TicksToHundredNs(pts);
  if (dts != kNoTimestamp) packet->dts = TicksToHundredNs(dts);
  // A PTS that wrapped past 2^32 while its DTS did not is delivered beyond
  // the wrap, next to its DTS rather than 13 hours before it.
  if (pts != kNoTimestamp && dts != kNoTimestamp && pts < dts && static_cast<int32_t>(pts - dts) >= 0)
    packet->pts += kClockWrap;
}

int64_t TicksToHundredNs(uint32_t ticks) {
  return static_cast<int64_t>(static_cast<double>(ticks) / kClockTicksPerSecond * kUnitsPerSecond + 0.5);
}
