// Recordings joined end to end, as cat joins them: the description, the
// seeks and the delivered timestamps all on the one timeline that a read
// from the first packet delivers. Each part is a whole recording of its own
// (PAT, PMT, video and audio from its own clock); a part may be cut short
// inside a packet or inside a PES before the next one follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "demux/read_path.h"
#include "demux/seek.h"
#include "plugin/open_demuxer.h"
#include "tests/support/clocked_stream.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"

namespace {

using namespace clocked;

struct Part {
  double clockSeconds;  // the part's clock at its start, in seconds (any value below 2^33 ticks)
  int seconds;
  bool audio = true;
};

struct Joined {
  const char* name;
  std::vector<Part> parts;
  bool bFrames = true;
  int cutBytes = 0;  // cut off the end of every part but the last
  // A second program beside the first, packet by packet, on a clock of its
  // own: the first one's 30000 s on.
  bool twoPrograms = false;
  // Video of 5 MB a second: audio PES lie 160 KB apart, too far from the
  // joins for the probe to look up their anchors. Each audio PES spans four
  // packets, so that a packet counted one off after a cut is no other PES.
  bool farAudio = false;
};

constexpr uint16_t kSecondVideoPid = 0x201, kSecondAudioPid = 0x202;

// One part of two programs: their packets in turn, the second's PIDs moved.
ByteVector TwoPrograms(StreamShape shape) {
  const ByteVector first = BuildStream(shape, 188, false);
  shape.startTicks = (shape.startTicks + 30000 * kClockTicksPerSecond) % kClock;
  ByteVector second = BuildStream(shape, 188, false);
  for (size_t at = 0; at + 188 <= second.size(); at += 188) {
    const uint16_t pid = static_cast<uint16_t>(((second[at + 1] & 0x1F) << 8) | second[at + 2]);
    const uint16_t moved = pid == kVideoPid ? kSecondVideoPid : kSecondAudioPid;
    second[at + 1] = static_cast<uint8_t>((second[at + 1] & 0xE0) | (moved >> 8));
    second[at + 2] = static_cast<uint8_t>(moved & 0xFF);
  }
  TsBuilder tables;
  tables.Pat({{1, 0x100}, {2, 0x200}})
      .Pmt(0x100, 1, kVideoPid, {{0x1B, kVideoPid}, {0x03, kAudioPid}})
      .Pmt(0x200, 2, kSecondVideoPid, {{0x1B, kSecondVideoPid}, {0x03, kSecondAudioPid}});
  ByteVector part = tables.Bytes();
  for (size_t at = 0; at + 188 <= std::max(first.size(), second.size()); at += 188)
    for (const ByteVector* program : {&first, static_cast<const ByteVector*>(&second)})
      if (at + 188 <= program->size()) part.insert(part.end(), program->begin() + at, program->begin() + at + 188);
  return part;
}

uint16_t PacketPidAt(const ByteVector& bytes, size_t at) {
  return static_cast<uint16_t>(((bytes[at + 1] & 0x1F) << 8) | bytes[at + 2]);
}

ByteVector BuildJoined(const Joined& joined) {
  ByteVector file;
  for (size_t i = 0; i < joined.parts.size(); ++i) {
    StreamShape shape;
    shape.bFrames = joined.bFrames;
    shape.startTicks = static_cast<uint64_t>(joined.parts[i].clockSeconds * kClockTicksPerSecond) % kClock;
    shape.frames = joined.parts[i].seconds * 25;
    shape.audio = joined.parts[i].audio;
    if (joined.farAudio) {
      shape.videoBytes = 200000;
      shape.audioBytes = 600;
    }
    // Far audio: the parts after the first are pieces of a recording, without
    // tables; each part but the last ends further inside the first packet of
    // an audio PES (its header whole) a quarter of a MB before its end.
    ByteVector part = joined.twoPrograms ? TwoPrograms(shape) : BuildStream(shape, 188, i == 0 || !joined.farAudio);
    if (i + 1 < joined.parts.size()) part.resize(part.size() - static_cast<size_t>(joined.cutBytes));
    for (size_t at = (part.size() - 250000) / 188 * 188; joined.farAudio && i + 1 < joined.parts.size(); at -= 188)
      if (PacketPidAt(part, at) == kAudioPid && (part[at + 1] & 0x40)) {
        part.resize(at + 100);
        break;
      }
    file.insert(file.end(), part.begin(), part.end());
  }
  return file;
}

class OpenedFile {
 public:
  explicit OpenedFile(const ByteVector& bytes) : io_(bytes) {
    StdoutCapture capture;  // the table dumps
    opened_ = Open(demuxer, io_.Callbacks()) == 1;
  }
  ~OpenedFile() { Release(demuxer); }
  bool Opened() const { return opened_; }

  // The next `count` timestamped packets (every PID, mode 0).
  std::vector<Delivered> Read(size_t count = SIZE_MAX) {
    std::vector<Delivered> delivered;
    uint8_t buffer[188];
    TsPacket packet{};
    packet.data = buffer;
    while (delivered.size() < count && ReadNextPacket(demuxer, &packet, kReadAnyPid))
      if (packet.pts != -1 || packet.dts != -1)
        delivered.push_back({demuxer.packetCounter - 1, packet.pid, packet.pts, packet.dts});
    return delivered;
  }

  TsDemuxer demuxer;

 private:
  MemoryIo io_;
  bool opened_ = false;
};

const StreamDesc& StreamOf(const TsDemuxer& demuxer, int32_t programIndex, int which) {
  const ProgramDesc& program = demuxer.description->programs[programIndex];
  return which == 0 ? program.videoStreams[0] : program.audioStreams[0];
}

// The delivered span of a PID in a read from the first packet, in seconds.
double SpanOf(const std::vector<Delivered>& delivered, int32_t pid) {
  int64_t first = -1, last = -1;
  for (const Delivered& d : delivered) {
    if (d.pid != pid) continue;
    if (first == -1) first = DecodeTime(d);
    last = DecodeTime(d);
  }
  return static_cast<double>(last - first) / kUnitsPerSecond;
}

std::vector<Joined> Cases() {
  return {
      {"three parts, clock forth and back", {{10, 20}, {5000, 12}, {300, 15}}},
      {"the same clock twice", {{10, 20}, {10, 20}}},
      {"PTS-only video, a clock past 2^32 ticks", {{100, 10}, {50000, 10}, {20, 10}}, false},
      {"two parts, the clock back", {{3000, 10}, {200, 10}}},
      {"six parts", {{10, 5}, {900, 5}, {100, 5}, {90000, 5}, {7, 5}, {40000, 5}}},
      {"a wrap of the clock inside a part", {{95443.0 - 4.0, 10}, {600, 10}}},
      {"cut inside a packet", {{10, 10}, {5000, 10}, {300, 10}}, true, 100},
      {"cut inside a PES, on a packet boundary", {{10, 10}, {5000, 10}}, true, 2 * 188},
      {"cut inside a PES and a packet", {{10, 10}, {5000, 10}}, false, 2 * 188 + 77},
      {"two programs with separate clocks", {{10, 10}, {5000, 10}, {300, 10}}, true, 0, true},
      {"audio PES far from the joins", {{10, 4}, {5000, 3}, {10, 3}}, true, 100, false, true},
  };
}

// One continuous clock: every step between a PID's packets is small.
void ExpectOneClock(const std::vector<Delivered>& delivered) {
  std::map<int32_t, int64_t> previous;
  for (const Delivered& d : delivered) {
    if (previous.count(d.pid)) {
      EXPECT_LT(std::llabs(DecodeTime(d) - previous[d.pid]), kUnitsPerSecond / 2) << d.index;
    }
    previous[d.pid] = DecodeTime(d);
  }
}

std::map<int64_t, Delivered> ByIndex(const std::vector<Delivered>& delivered) {
  std::map<int64_t, Delivered> byIndex;
  for (const Delivered& d : delivered) byIndex[d.index] = d;
  return byIndex;
}

// Every case opened, with what a read from its first packet delivers (on
// another opening of it, so that the check meets the joins as the probe left
// them).
template <typename Check>
void ForEveryCase(Check check) {
  for (const Joined& joined : Cases()) {
    SCOPED_TRACE(joined.name);
    const ByteVector bytes = BuildJoined(joined);
    OpenedFile reference(bytes);
    ASSERT_TRUE(reference.Opened());
    const std::vector<Delivered> fromStart = reference.Read();
    OpenedFile file(bytes);
    ASSERT_TRUE(file.Opened());
    check(joined, file, fromStart);
  }
}

double PlayingSeconds(const Joined& joined) {
  double total = 0;
  for (const Part& part : joined.parts) total += part.seconds;
  return total;
}

TEST(JoinedRecordingsTest, DescribedAsTheDeliveredTimeline) {
  ForEveryCase([](const Joined& joined, OpenedFile& file, const std::vector<Delivered>& fromStart) {
    ExpectOneClock(fromStart);
    ASSERT_EQ(file.demuxer.description->programCount, joined.twoPrograms ? 2 : 1);
    for (int32_t p = 0; p < file.demuxer.description->programCount; ++p) {
      for (int which = 0; which < 2; ++which) {
        const StreamDesc& stream = StreamOf(file.demuxer, p, which);
        SCOPED_TRACE(stream.pid);
        // Exact where the probe anchored every join; else the segments are
        // placed by the program's timestamps around each join.
        EXPECT_NEAR(stream.duration, SpanOf(fromStart, stream.pid), joined.farAudio ? 0.3 : 1e-6);
        EXPECT_NEAR(stream.duration, PlayingSeconds(joined), 0.3);
        EXPECT_EQ(stream.streamFlags, 0u);
      }
      const StreamDesc& video = StreamOf(file.demuxer, p, 0);
      EXPECT_EQ(video.frameCount, static_cast<int32_t>(video.duration * video.frameRate + 0.5));
    }
    EXPECT_NEAR(file.demuxer.description->duration, PlayingSeconds(joined), 0.3);
  });
}

// The packet of a read from the start that `d` is. Behind a cut inside a
// packet, a read that found the packet grid again from another block than the
// read from the start did counts one packet more or less from there on: the
// same packet then has the next or the previous index.
const Delivered* SamePacket(const std::map<int64_t, Delivered>& byIndex, const Delivered& d, bool cut) {
  for (int64_t shift : {0, 1, -1}) {
    auto found = byIndex.find(d.index + shift);
    if (found != byIndex.end() && found->second.pid == d.pid) return &found->second;
    if (!cut) break;
  }
  return nullptr;
}

// Audio runs on exactly its own step across every join: the first PES after
// a join is delivered one step of the old clock after the last one before it
// (within the unit that the clock's ticks round to).
TEST(JoinedRecordingsTest, AudioRunsOnItsOwnStepAcrossEveryJoin) {
  ForEveryCase([](const Joined&, OpenedFile& file, const std::vector<Delivered>& fromStart) {
    for (int32_t p = 0; p < file.demuxer.description->programCount; ++p) {
      const int32_t audio = StreamOf(file.demuxer, p, 1).pid;
      SCOPED_TRACE(audio);
      std::vector<int64_t> times;
      for (const Delivered& d : fromStart)
        if (d.pid == audio) times.push_back(DecodeTime(d));
      ASSERT_GT(times.size(), 2u);
      for (size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(std::llabs(times[i] - times[i - 1] - static_cast<int64_t>(kAudioTicks) * 1000 / 9), 1) << i;
    }
  });
}

// After a seek by packet index, the packets carry the timestamps that a read
// from the first packet gives them.
TEST(JoinedRecordingsTest, TimestampsAfterAPacketSeekEqualAReadFromTheStart) {
  ForEveryCase([](const Joined& joined, OpenedFile& file, const std::vector<Delivered>& fromStart) {
    std::map<int64_t, Delivered> byIndex = ByIndex(fromStart);
    const int64_t last = fromStart.back().index;
    for (int k = 1; k < 12; ++k) {
      const int64_t index = last * k / 12;
      SCOPED_TRACE(index);
      ASSERT_GE(SeekStream(file.demuxer, index, kSeekByPacketIndex, 0), 0);
      for (const Delivered& d : file.Read(40)) {
        const Delivered* expected = SamePacket(byIndex, d, joined.cutBytes % 188 != 0);
        ASSERT_NE(expected, nullptr) << d.index;
        EXPECT_LE(std::llabs(d.pts - expected->pts), 1) << d.index;
        EXPECT_LE(std::llabs(d.dts - expected->dts), 1) << d.index;
      }
    }
  });
}

// Time seeks across the whole delivered timeline settle at most half a
// second before their target, in every part, and reading resumes on the
// timeline of a read from the start.
TEST(JoinedRecordingsTest, TimeSeeksReachEveryPart) {
  ForEveryCase([](const Joined& joined, OpenedFile& file, const std::vector<Delivered>& fromStart) {
    std::map<int64_t, Delivered> byIndex = ByIndex(fromStart);
    for (int which = 0; which < 2 * file.demuxer.description->programCount; ++which) {
      const StreamDesc& stream = StreamOf(file.demuxer, which / 2, which % 2);
      SCOPED_TRACE(stream.pid);
      int64_t first = -1;
      for (const Delivered& d : fromStart)
        if (d.pid == stream.pid) {
          first = DecodeTime(d);
          break;
        }
      const double duration = file.demuxer.description->duration;
      for (int k = 0; k < 12; ++k) {
        const int64_t target = static_cast<int64_t>(duration * kUnitsPerSecond * (k + 0.5) / 12);
        SCOPED_TRACE(target);
        const int64_t result = SeekStream(file.demuxer, target, kSeekByTime, stream.pid);
        EXPECT_GE(result, first + target - 5000000);
        EXPECT_LE(result, first + target);
        uint8_t buffer[188];
        TsPacket packet{};
        packet.data = buffer;
        packet.pid = stream.pid;
        // The stream's first packet with a decode time: video with B-frames
        // is sought by the DTS of its I- and P-frames, PTS-only video by its PTS.
        do {
          ASSERT_TRUE(ReadNextPacket(file.demuxer, &packet, kReadOnePid));
        } while (packet.dts == -1 && (joined.bFrames || packet.pts == -1));
        const int64_t resumed = packet.dts != -1 ? packet.dts : packet.pts;
        EXPECT_LE(std::llabs(resumed - result), 1);
        const Delivered* same = SamePacket(
            byIndex, {file.demuxer.packetCounter - 1, stream.pid, packet.pts, packet.dts}, joined.cutBytes % 188 != 0);
        ASSERT_NE(same, nullptr);
        EXPECT_LE(std::llabs(resumed - DecodeTime(*same)), 1);
      }
    }
  });
}

// Where the reference stream's PES lie far from a join, the probe leaves its
// anchor to the first read or seek that needs the segment; a time seek into
// the last part looks up every one before it.
TEST(JoinedRecordingsTest, AnchorsFarFromTheJoinsAreLookedUpByTheSeekThatNeedsThem) {
  const Joined joined = Cases().back();
  ASSERT_TRUE(joined.farAudio);
  OpenedFile file(BuildJoined(joined));
  ASSERT_TRUE(file.Opened());
  const ProgramTimeline* timeline = file.demuxer.segments.JoinedTimelineOf(kAudioPid);
  ASSERT_NE(timeline, nullptr);
  ASSERT_EQ(timeline->segments.size(), 3u);
  EXPECT_EQ(timeline->segments[1].anchoring, Anchoring::kPending);
  ASSERT_GE(SeekStream(file.demuxer, 85000000, kSeekByTime, kAudioPid), 0);
  EXPECT_EQ(timeline->segments[1].anchoring, Anchoring::kAnchored);
  EXPECT_EQ(timeline->segments[2].anchoring, Anchoring::kAnchored);
}

// A join with no audio after it, the reference stream's, has no anchor in
// the file: the part after it is placed by the program's timestamps around
// the join, and the video runs on across it.
TEST(JoinedRecordingsTest, AJoinWithoutAnAnchorIsPlacedByTheProgramsTimestamps) {
  const Joined joined{"no audio after the join", {{10, 10}, {5000, 10, false}}};
  OpenedFile file(BuildJoined(joined));
  ASSERT_TRUE(file.Opened());
  const std::vector<Delivered> fromStart = file.Read();
  ExpectOneClock(fromStart);
  const ProgramTimeline* timeline = file.demuxer.segments.JoinedTimelineOf(kVideoPid);
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->segments[1].anchoring, Anchoring::kApproximate);
  EXPECT_NEAR(SpanOf(fromStart, kVideoPid), 20.0, 0.1);
}

// A join that the probe's search leaves out (a jump of 4 s at the end of a
// minute, within what the clock's span and the byte rate let pass): a read
// from the first packet still corrects it as it meets it.
TEST(JoinedRecordingsTest, AJumpTheMapLacksIsCorrectedByTheRead) {
  const Joined joined{"a small jump", {{10, 60}, {74, 60}}};
  OpenedFile file(BuildJoined(joined));
  ASSERT_TRUE(file.Opened());
  EXPECT_EQ(file.demuxer.segments.JoinedTimelineOf(kAudioPid), nullptr);
  ExpectOneClock(file.Read());
}

}  // namespace
