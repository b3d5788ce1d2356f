// Adaptation fields whose length byte reaches past the 188-byte transport
// packet (adaptation_field_length is at most 183 in a valid stream). Both
// cases were found by the fuzzers.
#include <gtest/gtest.h>

#include <vector>

#include "demux/pes_header_parser.h"
#include "demux/read_path.h"
#include "demux/scan_for_timestamp.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

// A PES start with a PTS and DTS whose adaptation field claims `length` bytes.
ByteVector PacketWithAdaptation(int packetSize, int length) {
  ByteVector pes = PesBuilder().Pts(900000).Dts(896400).PayloadBytes(100).Build();
  PacketFields fields;
  fields.pid = 0x101;
  fields.payloadUnitStart = true;
  fields.adaptationLength = 0;
  fields.payload = pes;
  ByteVector bytes = TsBuilder(packetSize).Packet(fields).Bytes();
  const size_t sync = packetSize == 192 ? 4 : 0;
  bytes[sync + 4] = static_cast<uint8_t>(length);
  return bytes;
}

// In 192- and 204-byte units the skip can stop short of the unit's end and
// still lie past the transport packet: the payload is empty, at its end.
TEST(OversizedAdaptationFieldTest, PayloadNeverStartsBehindItsEnd) {
  for (int packetSize : {192, 204}) {
    for (int adaptationBytes : {185, 186, 187}) {
      SCOPED_TRACE(testing::Message() << packetSize << " bytes, skip " << adaptationBytes);
      ByteVector bytes = PacketWithAdaptation(packetSize, adaptationBytes - 1);
      TsPacket packet{};
      packet.mediaKind = kMediaVideo;
      packet.data = bytes.data();
      PesHeaderParser parser;
      FillPacketFromPes(&packet, adaptationBytes, &parser);
      EXPECT_EQ(packet.payloadStart, 188);
      EXPECT_EQ(packet.payloadEnd, 188);
      EXPECT_EQ(packet.pts, -1);
      EXPECT_EQ(packet.dts, -1);
    }
  }
}

// FillPacketFromPes leaves the record alone for such a packet; the scan must
// not take the zero of its cleared record for a timestamp of 0.
TEST(OversizedAdaptationFieldTest, ScanFindsNoTimestampInAPacketFullOfAdaptationField) {
  for (int length : {187, 200, 255}) {
    SCOPED_TRACE(length);
    MemoryIo io(PacketWithAdaptation(188, length));
    const IoCallbacks callbacks = io.Callbacks();
    int64_t index = 0;
    EXPECT_EQ(ScanForTimestamp(PacketCursor{&callbacks, 188, 0}, TimestampScan{0x101, kMediaVideo}, &index, 1,
                               ScanDirection::kForward),
              -1);
    EXPECT_EQ(index, 0);
  }
}

}  // namespace
