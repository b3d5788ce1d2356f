// Seeking by time in the sample files (samples/, made with ffmpeg by
// scripts/make-samples), through the host's operations.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "demux/pes_header_parser.h"
#include "demux/seek.h"
#include "demux/ts_demuxer.h"
#include "packet/transport_packet.h"
#include "plugin/operations.h"
#include "tests/support/memory_io.h"

namespace {

constexpr int64_t kHalfSecond = 5000000;

struct StreamDts {
  int64_t packetIndex;
  int64_t dts;
};

struct StreamTimestamps {
  // Every packet of the PID that begins a PES with a DTS, parsed alone as the
  // timestamp probes parse it; for video whose headers carry a PTS alone,
  // every packet with a PTS, which serves as its decode time.
  std::vector<StreamDts> probed;
  // The packets that begin a key frame's PES, as ffmpeg marks them: the
  // adaptation field's random_access_indicator. Their timestamp is the one
  // the read path delivers, the DTS or, where none, the PTS.
  std::vector<StreamDts> keyFrames;
};

bool RandomAccess(const uint8_t* packet) { return (packet[3] & 0x20) && packet[4] > 0 && (packet[5] & 0x40); }

StreamTimestamps TimestampsOfStream(const std::string& path, const TsDemuxer& demuxer, const StreamDesc& stream) {
  FileIo file(path);
  IoCallbacks io = file.Callbacks();
  StreamTimestamps found;
  std::vector<StreamDts> presentations;
  std::vector<uint8_t> buffer(static_cast<size_t>(demuxer.packetSize));
  io.seek(io.handle, demuxer.startOffset, kSeekSet);
  for (int64_t index = 0; io.read(io.handle, buffer.data(), demuxer.packetSize) == demuxer.packetSize; ++index) {
    if (PacketPid(buffer.data()) != stream.pid) continue;
    TsPacket packet{};
    packet.mediaKind = stream.mediaKind;
    packet.pid = stream.pid;
    packet.data = buffer.data();
    packet.payloadEnd = demuxer.packetSize;
    FillPacketFromPes(&packet, AdaptationFieldLength(buffer.data()), nullptr);
    if (packet.dts != -1) found.probed.push_back({index, packet.dts});
    if (packet.pts != -1) presentations.push_back({index, packet.pts});
    if (packet.pts != -1 && RandomAccess(buffer.data()))
      found.keyFrames.push_back({index, packet.dts != -1 ? packet.dts : packet.pts});
  }
  if (found.probed.empty()) found.probed = presentations;
  return found;
}

std::vector<const StreamDesc*> StreamsOf(const MediaFileDesc& description) {
  std::vector<const StreamDesc*> streams;
  for (int32_t p = 0; p < description.programCount; ++p) {
    const ProgramDesc& program = description.programs[p];
    for (int32_t i = 0; i < program.videoCount; ++i) streams.push_back(&program.videoStreams[i]);
    for (int32_t i = 0; i < program.audioCount; ++i) streams.push_back(&program.audioStreams[i]);
  }
  return streams;
}

// Audio seeks settle where the stream has a decode time within half a
// second before the target; video seeks then move to the last key frame at
// or before it.
TEST(SeekSamplesTest, TimeSeeksSettleAndVideoLandsOnTheLastKeyFrameAtOrBeforeTheTarget) {
  const char* samples[] = {"mpeg2_mp2.ts",  "mpeg2_mp2_204.ts", "h264_aac.ts", "h264_ac3.m2ts",   "two_programs.ts",
                           "audio_only.ts", "pts_only.ts",      "long.ts",     "h264_ac3_dvb.ts", "h264_dts.m2ts"};
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    const std::string path = std::string(TS_SOURCE_DIR) + "/samples/" + sample;
    FileIo file(path);
    ASSERT_TRUE(file.IsOpen());
    DemuxHandle handle = OpenDemux(file.Callbacks(), 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    const TsDemuxer& demuxer = *static_cast<TsDemuxer*>(handle);
    ASSERT_EQ(demuxer.seekAllowed, 1);
    std::vector<uint8_t> buffer(static_cast<size_t>(GetPacketSize(handle)));

    int settled = 0;
    for (const StreamDesc* stream : StreamsOf(*demuxer.description)) {
      SCOPED_TRACE(testing::Message() << "pid " << stream->pid);
      const StreamTimestamps timestamps = TimestampsOfStream(path, demuxer, *stream);
      const std::vector<StreamDts>& dts = timestamps.probed;
      ASSERT_FALSE(dts.empty());
      const bool video = stream->mediaKind == kMediaVideo;
      if (video) {
        ASSERT_FALSE(timestamps.keyFrames.empty());
      }
      const int64_t first = dts.front().dts;
      const int64_t length = static_cast<int64_t>(stream->duration * 10000000.0);
      for (int64_t position : {int64_t{0}, length / 5, length / 2, length * 4 / 5, length - 5000000, length - 500000}) {
        SCOPED_TRACE(testing::Message() << "at " << position / 1e7 << " s");
        const int64_t target = first + position;
        bool reachable = false;
        for (const StreamDts& d : dts) reachable |= d.dts >= target - kHalfSecond && d.dts <= target;
        if (!reachable) continue;

        const int64_t result = SeekDemux(handle, position, 0, stream->pid);
        const StreamDts* landed = nullptr;
        if (video) {
          for (const StreamDts& key : timestamps.keyFrames)
            if (key.dts <= target) landed = &key;
          ASSERT_NE(landed, nullptr);
          EXPECT_EQ(result, landed->dts);
        } else {
          EXPECT_GE(result, target - kHalfSecond);
          EXPECT_LE(result, target);
          for (const StreamDts& d : dts)
            if (d.dts == result) landed = &d;
          ASSERT_NE(landed, nullptr) << "not a DTS of the stream: " << result;
        }
        EXPECT_EQ(demuxer.packetCounter, landed->packetIndex);

        TsPacket packet{};
        packet.data = buffer.data();
        packet.pid = stream->pid;
        ASSERT_EQ(ReadPacket(handle, &packet, 1), 1);
        EXPECT_EQ(packet.dts != -1 ? packet.dts : packet.pts, result);
        ++settled;
      }
    }
    EXPECT_GT(settled, 0);
    CloseDemux(handle);
  }
}

// Samples joined from recordings on different clocks: targets across the
// timeline that a read from the first packet delivers settle in every part,
// and reading resumes with the timestamps that read gives the same packet.
// Audio seeks settle within half a second before the target, video seeks
// then land on the key frame, both on the delivered timeline.
TEST(SeekSamplesTest, TimeSeeksInJoinedSamplesFollowTheDeliveredTimeline) {
  for (const char* sample : {"spliced.ts", "joined.ts"}) {
    SCOPED_TRACE(sample);
    const std::string path = std::string(TS_SOURCE_DIR) + "/samples/" + sample;
    FileIo file(path), fromStart(path);
    DemuxHandle handle = OpenDemux(file.Callbacks(), 0, 0, 0);
    DemuxHandle reader = OpenDemux(fromStart.Callbacks(), 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(reader, nullptr);
    const TsDemuxer& demuxer = *static_cast<TsDemuxer*>(handle);
    std::vector<uint8_t> buffer(static_cast<size_t>(GetPacketSize(handle)));
    for (const StreamDesc* stream : StreamsOf(*demuxer.description)) {
      SCOPED_TRACE(testing::Message() << "pid " << stream->pid);
      // The decode times that a read from the first packet delivers, by packet index.
      std::map<int64_t, int64_t> delivered;
      SeekDemux(reader, 0, kSeekByPacketIndex, 0);
      TsPacket packet{};
      packet.data = buffer.data();
      for (packet.pid = stream->pid; ReadPacket(reader, &packet, 1) == 1; packet.pid = stream->pid)
        if (packet.dts != -1) delivered[static_cast<const TsDemuxer*>(reader)->packetCounter - 1] = packet.dts;
      ASSERT_FALSE(delivered.empty());
      const int64_t first = delivered.begin()->second;
      const int64_t length = static_cast<int64_t>(stream->duration * 10000000.0);
      // Every recording begins with a key frame: a video seek lands on the
      // last one at or before the target on the delivered timeline, in the
      // target's own recording.
      const bool video = stream->mediaKind == kMediaVideo;
      std::vector<int64_t> keyFrames;
      for (const StreamDts& key : TimestampsOfStream(path, demuxer, *stream).keyFrames)
        keyFrames.push_back(delivered.at(key.packetIndex));
      for (int k = 1; k < 10; ++k) {
        const int64_t position = length * k / 10;
        SCOPED_TRACE(testing::Message() << "at " << position / 1e7 << " s");
        const int64_t result = SeekDemux(handle, position, 0, stream->pid);
        if (video) {
          int64_t expected = -1;
          for (int64_t key : keyFrames)
            if (key <= first + position) expected = key;
          EXPECT_EQ(result, expected);
        } else {
          EXPECT_GE(result, first + position - kHalfSecond);
          EXPECT_LE(result, first + position);
        }
        packet.pid = stream->pid;
        do {
          ASSERT_EQ(ReadPacket(handle, &packet, 1), 1);
        } while (packet.dts == -1);
        EXPECT_EQ(packet.dts, result);
        EXPECT_EQ(packet.dts, delivered[demuxer.packetCounter - 1]);
      }
    }
    CloseDemux(reader);
    CloseDemux(handle);
  }
}

}  // namespace
