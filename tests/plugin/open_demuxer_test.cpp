// Opening and releasing a demuxer over builder-made files, directly and
// through the operations of the demuxer table.
#include "plugin/open_demuxer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "abi/description_queries.h"
#include "demux/read_path.h"
#include "demux/seek.h"
#include "demux/timestamp_track.h"
#include "plugin/operations.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;

// A junk prefix, then one program with video and audio over ten seconds.
TsBuilder OneProgram(int packetSize, int junk) {
  TsBuilder ts(packetSize);
  ts.Junk(junk).Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}, {0x0F, kAudioPid}});
  for (uint64_t k = 0; k < 20; ++k) {
    // Times are in 90 kHz ticks, so 45000 is half a second: DTS runs from 1 s at k = 0 to 10.5 s
    // at k = 19, and the video PTS lies 3600 ticks (40 ms) after its DTS.
    ts.Pes(kVideoPid, PesBuilder().Pts(90000 + k * 45000 + 3600).Dts(90000 + k * 45000).PayloadBytes(300));
    ts.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(90000 + k * 45000).PayloadBytes(200));
  }
  return ts;
}

TEST(TsDemuxerTest, ConstructionDefaults) {
  TsDemuxer demuxer;
  EXPECT_EQ(demuxer.packetSize, 0);
  EXPECT_EQ(demuxer.startOffset, 0);
  EXPECT_EQ(demuxer.packetCounter, 0);
  // Seeking starts out allowed; it is opening a file whose stream only has the file's duration
  // that takes it away.
  EXPECT_EQ(demuxer.seekAllowed, 1);
  EXPECT_EQ(demuxer.io, nullptr);
  EXPECT_EQ(demuxer.description, nullptr);
  EXPECT_TRUE(demuxer.pids.contexts.empty()) << "made with the PID table at open";
}

TEST(TsDemuxerTest, OpenLeavesReadModeOneAtTheFirstPacket) {
  struct OpenCase {
    const char* name;
    int packetSize;
    int junk;
    int32_t startOffset;
  };
  // The start offset is that of the first sync byte, not of the first packet's record: 192-byte
  // packets carry 4 bytes ahead of it, so they start at 4, while the 16 extra bytes of a 204-byte
  // packet trail it and leave 0. Junk shifts it by its own length, here 37.
  constexpr OpenCase kCases[] = {
      {"ts188", 188, 0, 0},
      {"m2ts192", 192, 0, 4},
      {"fec204", 204, 0, 0},
      {"junk188", 188, 37, 37},
  };
  for (const OpenCase& c : kCases) {
    SCOPED_TRACE(c.name);
    MemoryIo io(OneProgram(c.packetSize, c.junk).Bytes());
    TsDemuxer demuxer;
    // Values a fresh demuxer would not have, so the checks below show that Open sets both fields
    // itself.
    demuxer.packetCounter = 9;
    demuxer.seekAllowed = 0;
    {
      StdoutCapture quiet;
      ASSERT_EQ(Open(demuxer, io.Callbacks()), 1);
    }
    EXPECT_EQ(demuxer.packetSize, c.packetSize);
    EXPECT_EQ(demuxer.startOffset, c.startOffset);
    EXPECT_EQ(demuxer.packetCounter, 0);
    EXPECT_EQ(demuxer.seekAllowed, 1);
    ASSERT_NE(demuxer.io, nullptr);
    const IoCallbacks expected = io.Callbacks();
    // The contents are compared, not the address: the demuxer's record must hold the same
    // callbacks as the one passed in.
    EXPECT_EQ(std::memcmp(demuxer.io, &expected, sizeof expected), 0);
    ASSERT_NE(demuxer.description, nullptr);
    EXPECT_EQ(demuxer.description->programCount, 1);
    // The PID table is made at open: a context for no stream's PIDs, one per stream.
    EXPECT_EQ(demuxer.pids.contexts.size(), 3u);
    EXPECT_EQ(EntryOf(demuxer.pids, kAudioPid).mediaKind, kMediaAudio);
    EXPECT_EQ(io.readMode, 1);
    // Probing moves the file position, so Open has to finish with a seek back to the first packet;
    // otherwise the first read would begin somewhere inside the file.
    EXPECT_EQ(io.position, c.startOffset);
    EXPECT_EQ(io.calls.back().kind, IoCall::kSeek);

    // The first packet with payload at the start offset: the PAT.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.packetSize));
    TsPacket packet{};
    packet.data = buffer.data();
    // The caller supplies the packet buffer, one whole packet long. With a last argument of 0 the
    // read takes whatever PID comes next.
    ASSERT_EQ(ReadNextPacket(demuxer, &packet, 0), 1);
    EXPECT_EQ(packet.pid, 0);
    EXPECT_EQ(demuxer.packetCounter, 1);
    Release(demuxer);
  }
}

TEST(TsDemuxerTest, OpenRefusesMissingHandleOrSeekBeforeAnyCall) {
  MemoryIo io(OneProgram(188, 0).Bytes());
  // Each copy lacks just one member, so either gap alone must be enough for a refusal.
  IoCallbacks noHandle = io.Callbacks();
  noHandle.handle = nullptr;
  IoCallbacks noSeek = io.Callbacks();
  noSeek.seek = nullptr;
  for (const IoCallbacks& callbacks : {noHandle, noSeek}) {
    TsDemuxer demuxer;
    EXPECT_EQ(Open(demuxer, callbacks), 0);
    EXPECT_EQ(demuxer.io, nullptr);
    EXPECT_EQ(demuxer.description, nullptr);
    EXPECT_EQ(OpenDemux(callbacks, 0, 0, 0), nullptr);
  }
  EXPECT_TRUE(io.calls.empty());
  // Still the value the MemoryIo began with: the refusal comes before the read mode is touched,
  // unlike the failures in the next test, which leave 0.
  EXPECT_EQ(io.readMode, 7);
}

// A failed probe leaves read mode 0 and nothing of the demuxer behind (the
// leak check of the sanitizer build sees anything left).
TEST(TsDemuxerTest, FailedOpenLeavesReadModeZero) {
  TsBuilder junk(188);
  junk.Junk(8000);
  MemoryIo noStream(junk.Bytes());
  MemoryIo noRead(OneProgram(188, 0).Bytes());
  // Handle and seek stay in place, so this case gets past the early refusal and fails only once
  // the probe has to read.
  IoCallbacks withoutRead = noRead.Callbacks();
  withoutRead.read = nullptr;

  struct FailCase {
    const char* name;
    MemoryIo* io;
    IoCallbacks callbacks;
  };
  const FailCase kCases[] = {{"no transport stream", &noStream, noStream.Callbacks()},
                             {"no read callback", &noRead, withoutRead}};
  for (const FailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    StdoutCapture quiet;
    TsDemuxer demuxer;
    EXPECT_EQ(Open(demuxer, c.callbacks), 0);
    EXPECT_EQ(demuxer.io, nullptr);
    EXPECT_EQ(demuxer.description, nullptr);
    EXPECT_EQ(c.io->readMode, 0);
    // Open has already left 0 here, so the mode is moved off it to show that OpenDemux sets it
    // again by itself.
    c.io->readMode = 1;
    EXPECT_EQ(OpenDemux(c.callbacks, 0, 0, 0), nullptr);
    EXPECT_EQ(c.io->readMode, 0);
  }
}

// An audio stream whose only timestamp lies at the start of a long file gets
// no span from the end scan: it takes the file's duration with streamFlags 3,
// and the demuxer refuses to seek.
TEST(TsDemuxerTest, AStreamWithTheFilesDurationForbidsSeeking) {
  // 110000 packets of 188 bytes make 20,680,000 bytes, which is why all but the head is generated
  // on demand instead of being held in memory.
  constexpr int64_t kPackets = 110000;
  TsBuilder head(188);
  head.Pat({{1, kPmtPid}}).Pmt(kPmtPid, 1, kVideoPid, {{0x1B, kVideoPid}, {0x0F, kAudioPid}});
  head.Pes(kVideoPid, PesBuilder().Pts(93600).Dts(90000).PayloadBytes(100));
  head.Pes(kAudioPid, PesBuilder().StreamId(0xC0).Pts(90000).PayloadBytes(100));
  // The last video DTS is 54090000 / 90000 = 601 s against 1 s in the head, so video spans 600 s
  // while audio has nothing near the end.
  const ByteVector last =
      TsBuilder(188).Pes(kVideoPid, PesBuilder().Pts(54093600).Dts(54090000).PayloadBytes(100)).Bytes();
  // The generator below indexes this packet with offsets 0 to 187, so it must be exactly one
  // packet long.
  ASSERT_EQ(last.size(), 188u);
  const ByteVector nullPacket = TsBuilder(188).NullPackets(1).Bytes();
  const ByteVector bytes = head.Bytes();
  MemoryIo io(bytes);
  const int64_t lastAt = (kPackets - 1) * 188;
  // The callback gets offsets counted from the start of the file, not of the tail. Taking them
  // modulo 188 gives the right byte of a null packet only because the head has no junk and ends on
  // a packet boundary.
  io.SetGeneratedTail(kPackets * 188 - static_cast<int64_t>(bytes.size()), [=](int64_t offset) {
    return offset >= lastAt ? last[static_cast<size_t>(offset - lastAt)]
                            : nullPacket[static_cast<size_t>(offset % 188)];
  });

  TsDemuxer demuxer;
  {
    StdoutCapture quiet;
    ASSERT_EQ(Open(demuxer, io.Callbacks()), 1);
  }
  const StreamDesc* audio = FindStreamByPid(demuxer.description, kAudioPid);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->streamFlags, 3u);
  EXPECT_EQ(demuxer.seekAllowed, 0);
  // With seekAllowed at 0 even a seek to packet index 0 is refused with -1.
  EXPECT_EQ(SeekStream(demuxer, 0, kSeekByPacketIndex, 0), -1);
  EXPECT_EQ(io.readMode, 1);
  Release(demuxer);
}

TEST(TsDemuxerTest, ReleaseGivesBackWhatTheDemuxerHolds) {
  MemoryIo io(OneProgram(188, 0).Bytes());
  TsDemuxer demuxer;
  {
    StdoutCapture quiet;
    ASSERT_EQ(Open(demuxer, io.Callbacks()), 1);
    // A second open drops what the first one left.
    ASSERT_EQ(Open(demuxer, io.Callbacks()), 1);
  }
  // This reference is read again after Release, so Release must reset the contexts in place;
  // removing them from the table would leave it dangling.
  PidContext& video = ContextOf(demuxer.pids, kVideoPid);
  // Track, PES state and packet counter are put in a mid-stream condition so that their reset by
  // Release can be seen.
  video.track = TimestampTrack{1, 2, 3, false, false, true};
  video.pes.state = kPesInPayload;
  demuxer.packetCounter = 12;
  Release(demuxer);
  EXPECT_EQ(demuxer.io, nullptr);
  EXPECT_EQ(demuxer.description, nullptr);
  EXPECT_EQ(demuxer.packetCounter, 0);
  EXPECT_FALSE(video.track.started);
  EXPECT_EQ(video.pes.state, kPesIdle);
  // The packet size outlives Release, and the read mode stays at 1 instead of going to the 0 of a
  // failed open.
  EXPECT_EQ(demuxer.packetSize, 188);
  EXPECT_EQ(io.readMode, 1);
}

TEST(TsDemuxerTest, OperationsOpenReadAndClose) {
  for (int packetSize : {188, 192, 204}) {
    SCOPED_TRACE(packetSize);
    MemoryIo io(OneProgram(packetSize, 0).Bytes());
    DemuxHandle handle = nullptr;
    {
      StdoutCapture quiet;
      handle = OpenDemux(io.Callbacks(), 1, 2, 3);
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetPacketSize(handle), packetSize);
    std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
    TsPacket packet{};
    packet.data = buffer.data();
    // With a last argument of 1 the PID is an input: the read passes over the PAT, PMT and video
    // packets until it meets one of this PID.
    packet.pid = kAudioPid;
    ASSERT_EQ(ReadPacket(handle, &packet, 1), 1);
    EXPECT_EQ(packet.pid, kAudioPid);
    EXPECT_EQ(packet.mediaKind, kMediaAudio);
    // The audio PES carries only a PTS, which also serves as its DTS: 90000 ticks are 1 s, or
    // 10000000 units of 100 ns.
    EXPECT_EQ(packet.dts, 10000000);
    packet.pid = 0x1234;  // not in the description
    EXPECT_EQ(ReadPacket(handle, &packet, 1), 0);
    CloseDemux(handle);
    EXPECT_EQ(io.readMode, 1);
  }
}

}  // namespace
