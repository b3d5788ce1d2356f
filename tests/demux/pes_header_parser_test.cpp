// The PES header parser through FillPacketFromPes: sequences of transport
// packets replayed in every framing, since the payload bounds and timestamps
// of a transport packet must not depend on the bytes that follow it.
#include "demux/pes_header_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "packet/transport_packet.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int64_t kUntouchedTime = 12345;  // preset into pts/dts to see what is written
constexpr int32_t kUntouchedStart = 77;
constexpr int kFramings[] = {188, 192, 204};
constexpr uint16_t kPid = 0x101;

struct Expect {
  int64_t pts;
  int64_t dts;
  int32_t payloadStart;
  int32_t payloadEnd;
};

struct ParserCase {
  const char* name;
  int32_t mediaKind;
  std::function<void(TsBuilder&)> build;
  std::vector<Expect> packets;  // one per transport packet, fed in order to one parser
};

// The packet's block as the reader holds it: packetSize bytes from its sync
// byte on, with the following unit's prefix or the trailing bytes behind the
// 188 (the last block of a 192-byte file is completed with zeros).
ByteVector Block(const ByteVector& file, size_t sync, int packetSize) {
  ByteVector block(static_cast<size_t>(packetSize), 0x00);
  for (size_t i = 0; i < block.size() && sync + i < file.size(); ++i) block[i] = file[sync + i];
  return block;
}

ByteVector FirstBytes(const PesBuilder& pes, size_t count) {
  ByteVector bytes = pes.Build();
  bytes.resize(count);
  return bytes;
}

const std::vector<ParserCase>& ParserCases() {
  static const std::vector<ParserCase> cases = {
      {"video PTS only",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xE0).Unbounded().Pts(900000).PayloadBytes(170)); },
       {{100000000, -1, 18, 188}}},
      {"audio PTS only falls back to DTS",
       kMediaAudio,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).PayloadBytes(170)); },
       {{100000000, 100000000, 18, 188}}},
      {"PTS and DTS 3600 ticks apart",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts(90000).Dts(86400).PayloadBytes(165)); },
       {{10000000, 9600000, 23, 188}}},
      {"DTS 540001 ticks before PTS is replaced",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts(900000).Dts(359999).PayloadBytes(165)); },
       {{100000000, 100000000, 23, 188}}},
      {"DTS 540000 ticks before PTS stands",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts(900000).Dts(360000).PayloadBytes(165)); },
       {{100000000, 40000000, 23, 188}}},
      {"DTS 540001 ticks after PTS is replaced",
       kMediaAudio,
       [](TsBuilder& ts) {
         ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(0).Dts(540001).PayloadBytes(165));
       },
       {{0, 0, 23, 188}}},
      // Around the clock's crossing of 2^32 the 6-second rule works modulo
      // 2^32, and a PTS that wrapped before its DTS is given beyond the wrap.
      {"PTS wrapped past 2^32, its DTS 0.2 s before not yet",
       kMediaVideo,
       [](TsBuilder& ts) {
         ts.Pes(kPid, PesBuilder().Unbounded().Pts((1ull << 32) + 9000).Dts((1ull << 32) - 9000).PayloadBytes(165));
       },
       {{477219588444, 477217588444, 23, 188}}},
      {"bit 32 of the PTS is dropped",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts((1ull << 32) + 900000).PayloadBytes(170)); },
       {{100000000, -1, 18, 188}}},
      // Header split 5 + 9: the timestamps come with the packet that completes
      // it; the first packet holds no payload in any framing.
      {"header split over two packets",
       kMediaAudio,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).PayloadBytes(300), 5); },
       {{-1, -1, 183, 183}, {100000000, 100000000, 13, 188}, {-1, -1, 63, 188}}},
      {"header split with PTS and DTS",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts(90000).Dts(86400).PayloadBytes(300), 12); },
       {{-1, -1, 176, 176}, {10000000, 9600000, 11, 188}, {-1, -1, 65, 188}}},
      {"PES_packet_length cuts the payload",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().PacketLength(8 + 10).Pts(900000).PayloadBytes(170)); },
       {{100000000, -1, 18, 28}}},
      // Lengths that wrapped (a video PES above 64 KiB written modulo 65536):
      // below the header size the PES is unbounded; above it, the packet in
      // which the header ends is cut, and every continuation is whole.
      {"PES_packet_length shorter than the header is unbounded",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().PacketLength(3).Pts(900000).PayloadBytes(400)); },
       {{100000000, -1, 18, 188}, {-1, -1, 4, 188}, {-1, -1, 142, 188}}},
      {"PES_packet_length that leaves no payload",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().PacketLength(8).Pts(900000).PayloadBytes(170)); },
       {{100000000, -1, 4, 4}}},
      {"continuation past PES_packet_length is whole",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().PacketLength(8 + 10).Pts(900000).PayloadBytes(400)); },
       {{100000000, -1, 18, 28}, {-1, -1, 4, 188}, {-1, -1, 142, 188}}},
      {"bounded PES over three packets",
       kMediaAudio,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xC0).Pts(900000).PayloadBytes(400)); },
       {{100000000, 100000000, 18, 188}, {-1, -1, 4, 188}, {-1, -1, 142, 188}}},
      {"stream_id 0xFD",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xFD).Unbounded().Pts(900000).PayloadBytes(170)); },
       {{100000000, -1, 18, 188}}},
      {"stream_id 0xBD",
       kMediaAudio,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xBD).Unbounded().Pts(900000).PayloadBytes(170)); },
       {{100000000, 100000000, 18, 188}}},
      // Rejected PES: no timestamps, and neither it nor its continuation
      // becomes payload.
      {"stream_id 0xBF is not parsed",
       kMediaAudio,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xBF).Unbounded().Pts(900000).PayloadBytes(300)); },
       {{-1, -1, 4, 4}, {-1, -1, 58, 58}}},
      {"padding stream 0xBE is not parsed",
       kMediaVideo,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().StreamId(0xBE).Unbounded().Pts(900000).PayloadBytes(170)); },
       {{-1, -1, 4, 4}}},
      {"no start code",
       kMediaVideo,
       [](TsBuilder& ts) {
         ByteVector bytes = PesBuilder().Unbounded().Pts(900000).PayloadBytes(170).Build();
         bytes[2] = 0x02;
         ts.Packet({kPid, true, bytes});
       },
       {{-1, -1, 4, 4}}},
      {"continuation before any PES start",
       kMediaVideo,
       [](TsBuilder& ts) {
         ts.Packet({kPid, false, ByteVector(184, 0x33)});
       },
       {{-1, -1, 4, 4}}},
      {"a new start abandons a split header",
       kMediaVideo,
       [](TsBuilder& ts) {
         PacketFields first{kPid, true, FirstBytes(PesBuilder().Unbounded().Pts(90000).Dts(86400), 7)};
         first.fillWithStuffing = true;
         ts.Packet(first).Pes(kPid, PesBuilder().Unbounded().Pts(900000).PayloadBytes(170));
       },
       {{-1, -1, 181, 181}, {100000000, -1, 18, 188}}},
      // An adaptation field up to byte 188 leaves no payload; one beyond it
      // leaves the record as it was.
      {"adaptation field reaching byte 188",
       kMediaVideo,
       [](TsBuilder& ts) {
         ts.Packet({kPid, true, {}, 183});
       },
       {{-1, -1, 188, 188}}},
      {"adaptation field past byte 188",
       kMediaVideo,
       [](TsBuilder& ts) {
         ts.Packet({kPid, true, {}, 187});
       },
       {{kUntouchedTime, kUntouchedTime, kUntouchedStart, 0}}},
      {"other media kind is not parsed",
       kMediaOther,
       [](TsBuilder& ts) { ts.Pes(kPid, PesBuilder().Unbounded().Pts(900000).PayloadBytes(170)); },
       {{-1, -1, kUntouchedStart, 188}}},
      // PTS_DTS_flags that announce more than PES_header_data_length covers:
      // nothing is read from bytes left over from the previous header.
      {"flags 11 with only the PTS covered",
       kMediaVideo,
       [](TsBuilder& ts) {
         ts.Pes(kPid, PesBuilder().Unbounded().Pts(90000).Dts(86400).PayloadBytes(165))
             .Pes(kPid, PesBuilder().Unbounded().PtsDtsFlags(3).Pts(900000).PayloadBytes(170));
       },
       {{10000000, 9600000, 23, 188}, {100000000, -1, 18, 188}}},
      {"flags 11 with only the PTS covered, audio",
       kMediaAudio,
       [](TsBuilder& ts) {
         ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).Dts(86400).PayloadBytes(165))
             .Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().PtsDtsFlags(3).Pts(900000).PayloadBytes(170));
       },
       {{10000000, 9600000, 23, 188}, {100000000, 100000000, 18, 188}}},
      {"flags 10 with 2 covered bytes",
       kMediaAudio,
       [](TsBuilder& ts) {
         ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000).PayloadBytes(170))
             .Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).HeaderDataLength(2).PayloadBytes(170));
       },
       {{10000000, 10000000, 18, 188}, {-1, -1, 15, 188}}},
  };
  return cases;
}

TEST(PesHeaderParserTest, PayloadBoundsAndTimestampsInEveryFraming) {
  for (const ParserCase& c : ParserCases()) {
    for (int packetSize : kFramings) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << packetSize << "-byte packets");
      TsBuilder ts(packetSize);
      c.build(ts);
      ASSERT_EQ(ts.PacketCount(), static_cast<int>(c.packets.size()));
      const ByteVector file = ts.Bytes();
      PesHeaderParser parser;
      for (size_t i = 0; i < c.packets.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "packet " << i);
        ByteVector block = Block(file, ts.SyncOffset(static_cast<int>(i)), packetSize);
        TsPacket packet{};
        packet.mediaKind = c.mediaKind;
        packet.data = block.data();
        packet.pts = packet.dts = kUntouchedTime;
        packet.payloadStart = kUntouchedStart;
        packet.payloadEnd = c.packets[i].payloadEnd == 0 ? 0 : packetSize;
        FillPacketFromPes(&packet, AdaptationFieldLength(block.data()), &parser);
        const Expect& e = c.packets[i];
        EXPECT_EQ(packet.pts, e.pts);
        EXPECT_EQ(packet.dts, e.dts);
        EXPECT_EQ(packet.payloadStart, e.payloadStart);
        EXPECT_EQ(packet.payloadEnd, e.payloadEnd);
      }
    }
  }
}

// Without a parser of its own every call starts idle: only a packet that
// begins a PES and holds its whole header yields timestamps.
TEST(PesHeaderParserTest, WithoutParserNothingCarriesOver) {
  TsBuilder ts(188);
  ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(900000).PayloadBytes(300), 5);
  const ByteVector file = ts.Bytes();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ByteVector block = Block(file, ts.SyncOffset(i), 188);
    TsPacket packet{};
    packet.mediaKind = kMediaAudio;
    packet.data = block.data();
    FillPacketFromPes(&packet, AdaptationFieldLength(block.data()), nullptr);
    EXPECT_EQ(packet.dts, -1);
    EXPECT_EQ(packet.payloadEnd, packet.payloadStart);
  }
}

TEST(PesHeaderParserTest, OutputsNotStoredKeepTheirPresets) {
  const ByteVector pes = PesBuilder().Unbounded().PayloadBytes(20).Build();  // flags '00'
  uint32_t pts = 7, dts = 8;
  int32_t offset = -5, length = -6;
  PesHeaderParser parser;
  ParsePesHeader(&parser, false, pes.data(), 9, true, &pts, &dts, &offset, &length);
  EXPECT_EQ(parser.state, kPesCollectOptionalFields);
  EXPECT_EQ(offset, -5);
  // The header completes at the very first byte of this call: payload from offset 0.
  ParsePesHeader(&parser, false, pes.data() + 9, static_cast<int32_t>(pes.size()) - 9, false, &pts, &dts, &offset,
                 &length);
  EXPECT_EQ(pts, 7u);
  EXPECT_EQ(dts, 8u);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(length, 20);
  // A start flag resets the parser even when no bytes come with it.
  ParsePesHeader(&parser, false, pes.data(), 0, true, &pts, &dts, &offset, &length);
  EXPECT_EQ(parser.state, kPesCollectFixedHeader);
  EXPECT_EQ(parser.headerBytes, 0);
}

TEST(PesHeaderParserTest, TicksRoundToTheNearestHundredNanoseconds) {
  struct TickCase {
    uint32_t ticks;
    int64_t hundredNs;
  };
  constexpr TickCase kCases[] = {
      {0, 0}, {1, 111}, {45, 5000}, {5, 556}, {90000, 10000000}, {0xFFFFFFFE, 477218588222},
  };
  for (const TickCase& c : kCases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_EQ(TicksToHundredNs(c.ticks), c.hundredNs);
  }
}

TEST(PesHeaderParserTest, TransportPayloadStopsAtByte188) {
  EXPECT_EQ(TransportPayloadLength(0), 184);
  EXPECT_EQ(TransportPayloadLength(8), 176);
  EXPECT_EQ(TransportPayloadLength(184), 0);
  EXPECT_EQ(TransportPayloadLength(200), 0);
}

TEST(PesHeaderParserTest, ResetGivesTheFreshIdleState) {
  PesHeaderParser parser;
  parser.state = kPesInPayload;
  parser.headerBytes = 14;
  parser.header[10] = 0x55;
  ResetPesHeaderParser(parser);
  EXPECT_EQ(parser.state, kPesIdle);
  EXPECT_EQ(parser.headerBytes, 0);
  EXPECT_EQ(parser.header[10], 0);
}

}  // namespace
