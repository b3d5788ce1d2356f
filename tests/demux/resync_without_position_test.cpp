// The resynchronisation when the host's tell fails (gives -1): found by the
// session fuzzer, where the reader went back to the start of the file at
// every damaged block and read the same packets for ever.
#include <gtest/gtest.h>

#include <vector>

#include "demux/read_path.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr int32_t kPid = 0x102;

int64_t TS_CALL FailingTell(void*) { return -1; }

TEST(ResyncWithoutPositionTest, ADamagedBlockEndsTheReadInsteadOfRewinding) {
  for (int32_t mode : {kReadAnyPid, kReadOnePid}) {
    SCOPED_TRACE(mode);
    TsBuilder ts;
    for (int i = 0; i < 8; ++i)
      ts.Pes(kPid, PesBuilder().StreamId(0xC0).Unbounded().Pts(90000 * (i + 1)).Payload(ByteVector(170, 0x33)));
    ts.NullPackets(8);
    ts.DamageSync(10);
    MemoryIo io(ts.Bytes());
    DemuxerSetup setup(io, 188, 0, {{1, 0x100, {{kMediaAudio, kPid}}}});
    setup.demuxer.io->tell = &FailingTell;
    io.failReadAt = 1000;  // ends the test, not the plug-in, should the reader go round in circles

    std::vector<uint8_t> buffer(188);
    TsPacket packet{};
    packet.data = buffer.data();
    int delivered = 0;
    for (packet.pid = kPid; ReadRawPacket(setup.demuxer, &packet, mode) && delivered < 100; packet.pid = kPid)
      ++delivered;
    EXPECT_EQ(delivered, mode == kReadOnePid ? 8 : 10);  // the packets before the damaged block
    EXPECT_LT(io.ReadsSoFar(), 20);
  }
}

}  // namespace
