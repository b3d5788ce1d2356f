// Every header reader on real streams made by tests/data/make-codec-fixtures:
// what the manager fills must equal what ffprobe reported for the same bytes
// (tests/data/codecs/ffprobe.txt), and the fields ffprobe does not list must
// equal what the stream's headers say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/host/probe_session.h"

namespace {

// ffprobe's figures for one file: width, height, frame_rate (num/den),
// display_aspect (x:y), sample_rate, channels; "-" where it lists none.
std::map<std::string, std::string> FfprobeLine(const std::string& file) {
  std::ifstream in(std::string(TS_SOURCE_DIR) + "/tests/data/codecs/ffprobe.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name != file) continue;
    std::map<std::string, std::string> values;
    std::string pair;
    while (words >> pair) {
      size_t eq = pair.find('=');
      if (eq != std::string::npos) values[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return values;
  }
  return {};
}

double RateOf(const std::string& fraction) {
  size_t slash = fraction.find('/');
  double num = std::atof(fraction.substr(0, slash).c_str());
  double den = slash == std::string::npos ? 1.0 : std::atof(fraction.substr(slash + 1).c_str());
  return num / den;
}

struct VideoCase {
  const char* file;
  const char* code;
  bool withState;  // as the plug-in: a record for T264/H264/TVC1/VC1 only
  uint32_t profile, level, scan;
  int32_t bitRate;
};

// The values after the code are those of the streams' headers: MPEG-2
// profile_and_level_indication 0x48 (Main@Main) and bit_rate_value 0x3FFFF
// (no rate stated); x264's profile_idc and level_idc, no HRD; libavcodec's MPEG-4
// VOS 0x01 (Simple@L1) and a VOL without VBV parameters.
constexpr VideoCase kVideoCases[] = {
    {"mpeg2_352x288_25.m2v", "MP2V", false, 4, 8, kScanProgressive, 0},
    {"mpeg2_720x480_2997i.m2v", "MP2V", false, 4, 8, kScanInterlaced, 0},
    {"mpeg1_320x240_24.m1v", "MP1V", false, 0, 0, kScanProgressive, 0},
    {"h264_320x240_25.h264", "T264", true, 66, 13, kScanProgressive, 0},
    {"h264_320x180_23976_cqm.h264", "H264", true, 100, 12, kScanProgressive, 0},
    {"mpeg4_352x288_25.m4v", "MP4V", false, 0, 1, kScanProgressive, 0},
};

// libavcodec's MPEG-4 with a time resolution of 1000 and no fixed_vop_rate:
// the VOL states no rate.
constexpr VideoCase kMpeg4WithoutRate = {"mpeg4_176x144_25_res1000.m4v", "MP4V", true, 0, 1, kScanProgressive, 0};

struct AudioCase {
  const char* file;
  const char* code;
  bool withState;  // as the plug-in: a record for TAAC/MP1A/MP2A only
  uint32_t sampleWord, detail;
  int32_t bitRateLow, bitRateHigh;  // the bit rate must lie within
};

constexpr AudioCase kAudioCases[] = {
    {"mp2_48000_2.mp2", "MP2A", true, 1152, 2, 192000, 192000},
    {"mp3_44100_1.mp3", "MP1A", true, 1152, 3, 64000, 64000},
    {"mp3_22050_2.mp3", "MP2A", true, 576, 3, 32000, 32000},
    {"mp3_8000_1.mp3", "MP2A", true, 576, 3, 16000, 16000},
    // AAC states no rate: the frame sizes give about the encoder's target.
    {"aac_44100_2.aac", "TAAC", true, 1024, 2, 100000, 160000},
    {"aac_48000_6.aac", "TAAC", true, 1024, 2, 200000, 320000},
    {"ac3_48000_6.ac3", "AC3 ", false, 1536, 8, 384000, 384000},
    {"ac3_44100_2.ac3", "AC3 ", false, 1536, 8, 192000, 192000},
    {"eac3_48000_2.eac3", "AC3 ", false, 1536, 16, 192000, 192000},
    {"dts_48000_6.dts", "DTS ", false, 16, 0, 1411200, 1411200},
};

uint32_t Code(const char* text) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

void CheckVideo(const VideoCase& c, const ProbeSession& s) {
  auto peer = FfprobeLine(c.file);
  ASSERT_FALSE(peer.empty()) << "no ffprobe line";
  EXPECT_EQ(s.VideoWord(kVideoWidthOffset), std::stoul(peer["width"]));
  EXPECT_EQ(s.VideoWord(kVideoHeightOffset), std::stoul(peer["height"]));
  EXPECT_NEAR(s.desc.frameRate, RateOf(peer["frame_rate"]), 1e-9);
  std::string aspect = peer["display_aspect"];
  size_t colon = aspect.find(':');
  ASSERT_NE(colon, std::string::npos) << aspect;
  EXPECT_EQ(s.U16(kVideoAspectXOffset), std::stoul(aspect.substr(0, colon)));
  EXPECT_EQ(s.U16(kVideoAspectYOffset), std::stoul(aspect.substr(colon + 1)));
  EXPECT_EQ(s.VideoWord(kVideoProfileOffset), c.profile);
  EXPECT_EQ(s.VideoWord(kVideoLevelOffset), c.level);
  EXPECT_EQ(s.VideoWord(kVideoScanOffset), c.scan);
  EXPECT_EQ(s.desc.bitRate, c.bitRate);
  s.ExpectMarksKept();
}

void CheckAudio(const AudioCase& c, const ProbeSession& s) {
  auto peer = FfprobeLine(c.file);
  ASSERT_FALSE(peer.empty()) << "no ffprobe line";
  EXPECT_EQ(s.AudioWord(kAudioSampleRateOffset), std::stoul(peer["sample_rate"]));
  EXPECT_EQ(s.AudioWord(kAudioChannelsOffset), std::stoul(peer["channels"]));
  EXPECT_EQ(s.AudioWord(kAudioSampleWordOffset), c.sampleWord);
  EXPECT_EQ(s.AudioWord(kAudioDetailOffset), c.detail);
  EXPECT_GE(s.desc.bitRate, c.bitRateLow);
  EXPECT_LE(s.desc.bitRate, c.bitRateHigh);
  s.ExpectMarksKept();
}

TEST(CodecFixturesTest, VideoHeadersMatchFfprobe) {
  for (const VideoCase& c : kVideoCases) {
    SCOPED_TRACE(c.file);
    Bytes es = ReadFixture(c.file);
    ASSERT_GT(es.size(), 1000u);
    auto packets = Packetize(es);
    ProbeSession s(Code(c.code), true, c.withState);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_LE(s.calls, 2) << "the sequence header opens the stream";
    CheckVideo(c, s);
  }
}

// One PES packet for each VOP (start code 0x000001B6), the first one with the
// headers before it, stamped 40 ms apart as in the transport stream that the
// fixture was copied from.
std::vector<PacketBuffer> VopPackets(const Bytes& es) {
  std::vector<size_t> starts = {0};
  std::vector<int64_t> timestamps = {900000};
  bool firstVop = true;  // it shares the PES of the headers
  for (size_t at = 0; at + 4 <= es.size(); ++at) {
    if (es[at] != 0 || es[at + 1] != 0 || es[at + 2] != 1 || es[at + 3] != 0xB6) continue;
    if (firstVop) {
      firstVop = false;
      continue;
    }
    starts.push_back(at);
    timestamps.push_back(900000 + 400000 * static_cast<int64_t>(timestamps.size()));
  }
  return Packetize(es, starts, timestamps);
}

// The size from the VOL at once, the rate from the timestamps once enough of
// them came; without a state record a single packet gives the size alone.
TEST(CodecFixturesTest, Mpeg4WithoutStatedRateTakesItFromTheTimestamps) {
  const VideoCase& c = kMpeg4WithoutRate;
  auto packets = VopPackets(ReadFixture(c.file));
  ASSERT_GE(packets.size(), 12u);
  ProbeSession s(Code(c.code), true, true);
  s.Feed(packets[0]);
  EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 176u);
  EXPECT_EQ(s.VideoWord(kVideoHeightOffset), 144u);
  EXPECT_EQ(s.desc.frameRate, 0.0);
  ASSERT_TRUE(s.FeedUntilKnown(packets));
  CheckVideo(c, s);

  ProbeSession alone(Code(c.code), true, false);
  for (PacketBuffer& b : packets) alone.Feed(b);
  EXPECT_EQ(alone.VideoWord(kVideoWidthOffset), 176u);
  EXPECT_EQ(alone.VideoWord(kVideoHeightOffset), 144u);
  EXPECT_FALSE(alone.Known());
}

TEST(CodecFixturesTest, AudioHeadersMatchFfprobe) {
  for (const AudioCase& c : kAudioCases) {
    SCOPED_TRACE(c.file);
    Bytes es = ReadFixture(c.file);
    ASSERT_GT(es.size(), 1000u);
    // Audio PES packets of a few frames each, as muxers make them: one every
    // 1500 bytes here (not on frame boundaries, except the first).
    std::vector<size_t> starts;
    for (size_t at = 0; at < es.size(); at += 1500) starts.push_back(at);
    auto packets = Packetize(es, starts);
    ProbeSession s(Code(c.code), false, c.withState);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_NE(s.desc.bitRate, 0) << "the bit rate comes with the parameter words";
    CheckAudio(c, s);
  }
}

// AC-3 and DTS get no state record: each packet is all the manager has. A
// muxer that puts a tag before the first frame (73 bytes here) and cuts PES
// packets anywhere begins every PES mid-frame; the sync word is found where it
// lies, in the very first packet.
TEST(CodecFixturesTest, FramesThatDoNotBeginThePesAreFoundInTheFirstPacket) {
  for (const AudioCase& c : kAudioCases) {
    if (c.withState) continue;
    SCOPED_TRACE(c.file);
    const Bytes frames = ReadFixture(c.file);
    Bytes es(73 + frames.size(), 'T');
    std::copy(frames.begin(), frames.end(), es.begin() + 73);
    std::vector<size_t> starts;
    for (size_t at = 0; at < es.size(); at += 1500) starts.push_back(at);
    auto packets = Packetize(es, starts);
    ProbeSession s(Code(c.code), false, false);
    s.Feed(packets[0]);
    ASSERT_TRUE(s.Known());
    CheckAudio(c, s);
  }
}

// Within one packet: a sync word inside the body of the frame found before it
// is never a header, and a header whose next one should lie in the packet but
// does not is none either; the real header behind it is taken.
TEST(CodecFixturesTest, SyncWordsThatAreNoHeadersAreNotTaken) {
  const Bytes ac3 = ReadFixture("ac3_48000_6.ac3");
  const Bytes other = ReadFixture("ac3_44100_2.ac3");
  // 48 kHz mono at 32 kbit/s: a frame of 128 bytes.
  const Bytes small = {0x0B, 0x77, 0x00, 0x00, 0x00, 0x40, 0x20, 0x00};
  struct Case {
    const char* name;
    Bytes es;
  };
  std::vector<Case> cases;
  {
    Bytes es(ac3.begin(), ac3.begin() + 3000);
    std::copy(other.begin(), other.begin() + 8, es.begin() + 40);  // another header in the body
    cases.push_back({"a header inside the first frame's body", es});
  }
  {
    Bytes es(150 + 3000, 0x55);
    std::copy(small.begin(), small.end(), es.begin());  // its next header would be at 128
    std::copy(ac3.begin(), ac3.begin() + 3000, es.begin() + 150);
    cases.push_back({"a header that its successor's place refutes", es});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto packets = Packetize(c.es);
    ProbeSession s(FourCc("AC3 "), false, false);
    s.Feed(packets[0]);
    ASSERT_TRUE(s.Known());
    CheckAudio(kAudioCases[6], s);
  }
}

// The first header split across the first two packets, anywhere in its first
// bytes: a stream with a state record reads it all the same.
TEST(CodecFixturesTest, HeaderSplitAcrossPacketsIsReadWithAStateRecord) {
  for (size_t cut : {1, 2, 3, 5, 9}) {
    for (const VideoCase& c : kVideoCases) {
      if (!c.withState) continue;
      SCOPED_TRACE(std::string(c.file) + " cut " + std::to_string(cut));
      auto packets = Packetize(ReadFixture(c.file), {0}, {}, false, cut);
      ProbeSession s(Code(c.code), true, true);
      ASSERT_TRUE(s.FeedUntilKnown(packets));
      EXPECT_EQ(s.calls, 2);
      CheckVideo(c, s);
    }
    for (const AudioCase& c : kAudioCases) {
      if (!c.withState) continue;
      SCOPED_TRACE(std::string(c.file) + " cut " + std::to_string(cut));
      auto packets = Packetize(ReadFixture(c.file), {0}, {}, false, cut);
      ProbeSession s(Code(c.code), false, true);
      ASSERT_TRUE(s.FeedUntilKnown(packets));
      CheckAudio(c, s);
    }
  }
}

// Without a state record there is only the packet at hand: a sequence header
// cut by the packet's end is not read (nothing half-read is filled in), and the
// next whole one is.
TEST(CodecFixturesTest, WithoutStateRecordOnlyWholeHeadersAreRead) {
  Bytes es = ReadFixture("mpeg2_352x288_25.m2v");
  // The sequence header and extension take the first 22 bytes; the first
  // packet carries 6 of them, then the same stream starts over in a new PES.
  Bytes twice(1000 + es.size());
  std::memcpy(twice.data(), es.data(), 1000);
  std::memcpy(twice.data() + 1000, es.data(), es.size());
  auto packets = Packetize(twice, {0, 1000}, {}, false, 6);
  ProbeSession s(FourCc("MP2V"), true, false);
  s.Feed(packets[0]);
  EXPECT_FALSE(s.Known());
  EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 0u);
  ASSERT_TRUE(s.FeedUntilKnown(packets));
  CheckVideo(kVideoCases[0], s);

  // AC-3: a sync frame header cut after 4 of its 8 bytes.
  Bytes ac3 = ReadFixture("ac3_48000_6.ac3");
  auto audio = Packetize(ac3, {0, 1536}, {}, false, 4);
  ProbeSession a(FourCc("AC3 "), false, false);
  a.Feed(audio[0]);
  EXPECT_FALSE(a.Known());
  ASSERT_TRUE(a.FeedUntilKnown(audio));
  CheckAudio(kAudioCases[6], a);
}

}  // namespace
