// Where a time seek guided by a video stream lands: on the last key frame at
// or before the target, over GOP streams built in memory.
#include "demux/key_frame_landing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <map>

#include "demux/read_path.h"
#include "demux/seek.h"
#include "plugin/open_demuxer.h"
#include "plugin/operations.h"
#include "tests/demux/demuxer_fixture.h"
#include "tests/support/gop_stream.h"
#include "tests/support/log_lines.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr int64_t kSecond = 10000000;
constexpr int64_t kFrameUnits = 400000;

std::vector<FixtureStream> StreamsOf(const gop::Shape& shape) {
  return {{kMediaVideo, gop::kVideoPid, FourCc(shape.codec == gop::Codec::kMpeg2 ? "MP2V" : "T264")},
          {kMediaAudio, gop::kAudioPid, FourCc("MP1A")}};
}

// What the read path delivers as a packet's timestamp: its DTS, or its PTS where none.
int64_t DeliveredTime(const gop::Picture& picture) { return picture.dts != -1 ? picture.dts : picture.pts; }

struct ShapeCase {
  const char* name;
  gop::Shape shape;
};

gop::Shape Shape(gop::Codec codec, gop::KeyStyle keys, int gopFrames, bool bFrames) {
  gop::Shape shape;
  shape.codec = codec;
  shape.keys = keys;
  shape.gopFrames = gopFrames;
  shape.bFrames = bFrames;
  shape.frames = 4 * gopFrames + gopFrames / 2;
  return shape;
}

std::vector<ShapeCase> Shapes() {
  using gop::Codec;
  using gop::KeyStyle;
  std::vector<ShapeCase> cases = {
      {"H.264 IDR, 0.5 s GOPs, PTS alone", Shape(Codec::kH264, KeyStyle::kIdr, 12, false)},
      {"H.264 IDR, 2 s GOPs, B-frames", Shape(Codec::kH264, KeyStyle::kIdr, 50, true)},
      {"H.264 open GOPs with recovery points, 4 s, PTS alone",
       Shape(Codec::kH264, KeyStyle::kRecoveryPoint, 100, false)},
      {"H.264 open GOPs of I slices, 4 s, B-frames", Shape(Codec::kH264, KeyStyle::kISlice, 100, true)},
      {"H.264 IDR, 10 s GOPs, B-frames, slice headers beyond the first packet",
       Shape(Codec::kH264, KeyStyle::kIdr, 250, true)},
      {"MPEG-2, 2.4 s GOPs, B-frames", Shape(Codec::kMpeg2, KeyStyle::kIdr, 60, true)},
      {"MPEG-2, 1 s GOPs, I and P only, the clock across 2^32", Shape(Codec::kMpeg2, KeyStyle::kIdr, 25, false)},
      {"H.264 recovery points, 2 s GOPs, B-frames, the clock across 2^33",
       Shape(Codec::kH264, KeyStyle::kRecoveryPoint, 50, true)},
  };
  cases[4].shape.userDataSei = 700;
  cases[4].shape.frames = 2 * 250 + 125;
  cases[6].shape.startTicks = (uint64_t{1} << 32) - 90000 * 3;
  cases[7].shape.startTicks = (uint64_t{1} << 33) - 90000 * 5;
  return cases;
}

// Seek targets (100 ns after the first decode time) around the file's key
// frames: on one, just before and just after, in the first and the last GOP.
std::vector<int64_t> TargetsOf(const gop::File& file) {
  const int64_t first = file.pictures.front().decodeTime;
  std::vector<int64_t> keys;
  for (const gop::Picture& picture : file.pictures)
    if (picture.key) keys.push_back(picture.decodeTime - first);
  const int64_t last = file.pictures.back().decodeTime - first;
  return {0,
          kSecond / 10,
          keys[1] - kSecond / 100,
          keys[1],
          keys[1] + kFrameUnits,
          keys[2] + 3 * kFrameUnits / 2,
          keys.back() - 1,
          keys.back(),
          (keys.back() + last) / 2,
          last};
}

TEST(KeyFrameLandingTest, VideoSeekLandsOnTheLastKeyFrameAtOrBeforeTheTarget) {
  for (const ShapeCase& c : Shapes()) {
    SCOPED_TRACE(c.name);
    const gop::File file = gop::Build(c.shape);
    for (int64_t position : TargetsOf(file)) {
      SCOPED_TRACE(testing::Message() << "target " << position / 1e7 << " s");
      const gop::Picture* key = gop::KeyPictureAtOrBefore(file, position);
      ASSERT_NE(key, nullptr);
      for (int32_t mode : {kReadOnePid, kReadAnyPid}) {
        HandBuiltDemuxer hand(file.bytes, 188, 0, StreamsOf(c.shape), file.duration);
        LogLines log;

        EXPECT_EQ(SeekStream(hand.demuxer, position, kSeekByTime, gop::kVideoPid), DeliveredTime(*key));
        EXPECT_EQ(hand.demuxer.packetCounter, key->packetIndex);
        EXPECT_TRUE(log.lines.empty());

        // The first packet delivered, in either read mode, begins the key frame's PES.
        std::vector<uint8_t> buffer(188);
        TsPacket packet{};
        packet.data = buffer.data();
        packet.pid = gop::kVideoPid;
        ASSERT_EQ(ReadPacket(&hand.demuxer, &packet, mode), 1);
        EXPECT_EQ(packet.pid, gop::kVideoPid);
        EXPECT_TRUE(buffer[1] & 0x40);
        EXPECT_EQ(packet.pts, key->pts);
        EXPECT_EQ(packet.dts, key->dts);
      }
    }
  }
}

TEST(KeyFrameLandingTest, KeyFrameAtTellsEveryPictureOfTheFile) {
  for (const ShapeCase& c : Shapes()) {
    SCOPED_TRACE(c.name);
    const gop::File file = gop::Build(c.shape);
    MemoryIo memory(file.bytes);
    const IoCallbacks io = memory.Callbacks();
    const PacketCursor cursor{&io, 188, 0};
    const KeyFrameSyntax syntax =
        c.shape.codec == gop::Codec::kMpeg2 ? KeyFrameSyntax::kMpegVideo : KeyFrameSyntax::kH264;
    for (const gop::Picture& picture : file.pictures) {
      const KeyFrameKind kind = KeyFrameAt(cursor, picture.packetIndex, gop::kVideoPid, syntax);
      ASSERT_EQ(kind != KeyFrameKind::kNone, picture.key) << "picture at packet " << picture.packetIndex;
    }
    // A packet that does not begin a PES of the PID opens no key frame.
    const int64_t behindKey = file.pictures.front().packetIndex + 1;
    EXPECT_EQ(KeyFrameAt(cursor, behindKey, gop::kVideoPid, syntax), KeyFrameKind::kNone);
  }
}

// Beyond 20 s of stream before the target the walk gives up: the seek lands
// where its search settled, within half a second before the target, and
// says so in the log. Audio-guided seeks never look for key frames.
TEST(KeyFrameLandingTest, WithoutAKeyFrameWithinReachOrForAudioTheSeekLandsWhereItSettled) {
  gop::Shape shape = Shape(gop::Codec::kH264, gop::KeyStyle::kIdr, 750, false);  // 30 s GOPs
  shape.frames = 750;
  shape.otherBytes = 300;
  const gop::File file = gop::Build(shape);
  const int64_t first = file.pictures.front().decodeTime;
  struct Case {
    const char* name;
    int32_t pid;
    int64_t position;
    bool logged;
  };
  const Case cases[] = {
      {"video, 25 s after the only key frame", gop::kVideoPid, 25 * kSecond, true},
      {"video, 19.9 s after it", gop::kVideoPid, 199 * kSecond / 10, false},
      {"audio", gop::kAudioPid, 25 * kSecond, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandBuiltDemuxer hand(file.bytes, 188, 0, StreamsOf(shape), file.duration);
    LogLines log;
    const int64_t result = SeekStream(hand.demuxer, c.position, kSeekByTime, c.pid);
    if (c.pid == gop::kVideoPid && !c.logged) {
      EXPECT_EQ(result, DeliveredTime(file.pictures.front()));
      EXPECT_TRUE(log.lines.empty());
      continue;
    }
    // Results are raw timestamps; this clock starts at 10 s and stays below 2^32.
    EXPECT_GE(result, first + c.position - kSecond / 2);
    EXPECT_LE(result, first + c.position);
    if (c.logged) {
      char expected[128];
      std::snprintf(expected, sizeof expected,
                    "***seek to 25.00 sec: no key frame within 20 sec or 32 MB before it, landed at %.02f sec",
                    static_cast<double>(result - first) / kSecond);
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], std::u16string(expected, expected + std::strlen(expected)));
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// Recordings joined with cat, each from its own clock: a video seek to a
// target in a later one lands on that recording's last key frame at or
// before it, on the timeline that a read from the first packet delivers.
// A recording that begins inside a GOP has no key frame before its first
// one: a target there lands where the search settled, not on a key frame of
// the recording before (a decoder started there would show the pictures
// after the join broken).
TEST(KeyFrameLandingTest, AcrossJoinsTheSeekKeepsToTheTargetsRecording) {
  std::vector<gop::Shape> parts(3, Shape(gop::Codec::kH264, gop::KeyStyle::kIdr, 50, true));
  // 10 s, 5000 s and 5016 s: the third 6 s after the second ends, so that the
  // second's last GOP lies within 20 s of stream before the third's start.
  const uint64_t clocks[] = {900000, 450000000, 451440000};
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i].frames = 250;  // 10 s
    parts[i].tables = true;
    parts[i].startTicks = clocks[i];
  }
  parts[2].leadingFrames = 30;  // the third begins 1.2 s before its first key frame
  ByteVector bytes;
  std::vector<int64_t> partStarts;  // packet index of each recording's first packet
  for (const gop::Shape& part : parts) {
    partStarts.push_back(static_cast<int64_t>(bytes.size() / 188));
    const ByteVector built = gop::Build(part).bytes;
    bytes.insert(bytes.end(), built.begin(), built.end());
  }

  // The delivered timestamps of the video's PES starts in a read from the
  // first packet, and which of them begin key frames.
  MemoryIo memory(bytes);
  TsDemuxer reader;
  {
    StdoutCapture quiet;
    ASSERT_EQ(Open(reader, memory.Callbacks()), 1);
  }
  std::map<int64_t, int64_t> delivered;
  std::vector<uint8_t> buffer(188);
  TsPacket packet{};
  packet.data = buffer.data();
  for (packet.pid = gop::kVideoPid; ReadPacket(&reader, &packet, kReadOnePid) == 1; packet.pid = gop::kVideoPid)
    if (packet.pts != -1) delivered[reader.packetCounter - 1] = packet.dts != -1 ? packet.dts : packet.pts;
  const IoCallbacks io = memory.Callbacks();
  const PacketCursor cursor{&io, 188, 0};
  const int64_t first = delivered.begin()->second;

  struct Case {
    const char* name;
    int64_t position;  // after the first timestamp, on the delivered timeline
    bool onKeyFrame;
  };
  const Case cases[] = {
      {"in the second recording", 10 * kSecond + 53 * kSecond / 10, true},
      {"on the second recording's first picture", 10 * kSecond, true},
      {"in the third, after its first key frame", 20 * kSecond + 31 * kSecond / 10, true},
      {"in the third, before its first key frame", 20 * kSecond + 8 * kSecond / 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryIo seekMemory(bytes);
    TsDemuxer demuxer;
    {
      StdoutCapture quiet;
      ASSERT_EQ(Open(demuxer, seekMemory.Callbacks()), 1);
    }
    LogLines log;
    const int64_t target = first + c.position;
    const int64_t result = SeekStream(demuxer, c.position, kSeekByTime, gop::kVideoPid);
    ASSERT_EQ(delivered.count(demuxer.packetCounter), 1u);
    EXPECT_EQ(result, delivered.at(demuxer.packetCounter));
    const size_t part = static_cast<size_t>(
        std::upper_bound(partStarts.begin(), partStarts.end(), demuxer.packetCounter) - partStarts.begin() - 1);
    const bool key =
        KeyFrameAt(cursor, demuxer.packetCounter, gop::kVideoPid, KeyFrameSyntax::kH264) != KeyFrameKind::kNone;
    EXPECT_EQ(key, c.onKeyFrame);
    EXPECT_EQ(log.lines.size(), c.onKeyFrame ? 0u : 1u);
    if (c.onKeyFrame) {
      // The last key frame of the target's recording at or before the target.
      int64_t expected = -1;
      for (const auto& [index, time] : delivered)
        if (index >= partStarts[part] && time <= target &&
            KeyFrameAt(cursor, index, gop::kVideoPid, KeyFrameSyntax::kH264) != KeyFrameKind::kNone)
          expected = time;
      EXPECT_EQ(result, expected);
    } else {
      EXPECT_GE(result, target - kSecond / 2);
      EXPECT_LE(result, target);
      EXPECT_EQ(part, 2u);
    }
    Release(demuxer);
  }
  Release(reader);
}

}  // namespace
