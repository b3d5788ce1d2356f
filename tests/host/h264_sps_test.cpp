// H.264 sequence parameter sets written bit by bit: the picture size after
// cropping in the chroma formats and field coding that change its units, and
// the frame rate from timestamps when the SPS has no VUI timing.
#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"
#include "tests/host/probe_session.h"

namespace {

struct SpsFields {
  uint32_t profile = 66;
  uint32_t level = 30;
  uint32_t chromaFormat = 1;     // written for the high profiles only
  uint32_t widthMbs = 20;        // 320
  uint32_t heightMapUnits = 15;  // 240 (frames) or 480 (field pairs)
  bool frameMbsOnly = true;
  uint32_t crop[4] = {0, 0, 0, 0};  // left, right, top, bottom
  bool vui = false;
  uint32_t unitsInTick = 0;  // VUI timing when not 0
  uint32_t timeScale = 0;
  uint32_t hrdBitRateMinus1 = 0;  // NAL HRD when not 0 (bit_rate_scale 0)
  uint32_t pocType = 0;
};

Bytes Sps(const SpsFields& s) {
  BitWriter w;
  w.Bits(s.profile, 8).Bits(0, 8).Bits(s.level, 8).Ue(0);
  if (s.profile == 100 || s.profile == 122 || s.profile == 244) {
    w.Ue(s.chromaFormat);
    if (s.chromaFormat == 3) w.Bit(0);
    w.Ue(0).Ue(0).Bit(0);
    // Scaling matrices: list 0 with explicit deltas, list 6 ending early.
    w.Bit(1);
    for (int i = 0; i < (s.chromaFormat != 3 ? 8 : 12); ++i) {
      if (i == 0) {
        w.Bit(1);
        for (int j = 0; j < 16; ++j) w.Se(j % 2 ? 3 : -2);
      } else if (i == 6) {
        w.Bit(1).Se(-8);  // nextScale 0 at once: the default list
      } else {
        w.Bit(0);
      }
    }
  }
  w.Ue(0);  // log2_max_frame_num_minus4
  w.Ue(s.pocType);
  if (s.pocType == 0) w.Ue(2);
  if (s.pocType == 1) w.Bit(0).Se(-1).Se(2).Ue(3).Se(1).Se(-5).Se(7);
  w.Ue(1).Bit(0).Ue(s.widthMbs - 1).Ue(s.heightMapUnits - 1).Bit(s.frameMbsOnly);
  if (!s.frameMbsOnly) w.Bit(1);
  w.Bit(1);
  bool crop = s.crop[0] || s.crop[1] || s.crop[2] || s.crop[3];
  w.Bit(crop);
  if (crop) w.Ue(s.crop[0]).Ue(s.crop[1]).Ue(s.crop[2]).Ue(s.crop[3]);
  w.Bit(s.vui);
  if (s.vui) {
    w.Bit(1).Bits(255, 8).Bits(64, 16).Bits(45, 16);  // extended SAR 64:45
    w.Bit(0).Bit(0).Bit(0);                           // overscan, video signal, chroma location
    w.Bit(s.unitsInTick != 0);
    if (s.unitsInTick != 0) w.Bits(s.unitsInTick, 32).Bits(s.timeScale, 32).Bit(1);
    w.Bit(s.hrdBitRateMinus1 != 0);
    if (s.hrdBitRateMinus1 != 0)
      w.Ue(0)
          .Bits(0, 4)
          .Bits(3, 4)
          .Ue(s.hrdBitRateMinus1)
          .Ue(1000)
          .Bit(0)
          .Bits(23, 5)
          .Bits(23, 5)
          .Bits(23, 5)
          .Bits(24, 5);
    w.Bit(0).Bit(0);  // vcl_hrd, (no low_delay_hrd_flag without HRD) pic_struct_present
    w.Bit(0);         // bitstream_restriction_flag
  }
  w.Trailing();
  Bytes out = WithEmulationPrevention({0, 0, 0, 1, 0x67}, w.bytes());
  // A PPS-like unit behind it ends the SPS.
  for (uint8_t b : {0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80}) out.push_back(b);
  return out;
}

// One access unit per PES packet, the SPS in the first, filler slices after.
std::vector<PacketBuffer> Stream(const Bytes& sps, int units, std::vector<int64_t> timestamps, bool ptsOnly = false) {
  Bytes es = sps;
  std::vector<size_t> starts;
  for (int i = 0; i < units; ++i) {
    starts.push_back(i == 0 ? 0 : es.size());
    for (uint8_t b : {0, 0, 0, 1, 0x41}) es.push_back(b);
    for (int j = 0; j < 300; ++j) es.push_back(static_cast<uint8_t>(0x40 + j % 50));
  }
  timestamps.resize(static_cast<size_t>(units), -1);
  return Packetize(es, starts, timestamps, ptsOnly);
}

// 90 kHz ticks as the PES parser turns them into 100 ns.
int64_t Ticks(int64_t ticks) { return static_cast<int64_t>(ticks / 90000.0 * 10000000.0 + 0.5); }

struct SizeCase {
  const char* name;
  SpsFields fields;
  uint32_t width, height;
  uint32_t scan;
};

SpsFields Fields(uint32_t profile, uint32_t chroma, uint32_t w, uint32_t h, bool frames, uint32_t l, uint32_t r,
                 uint32_t t, uint32_t b) {
  SpsFields s;
  s.profile = profile;
  s.chromaFormat = chroma;
  s.widthMbs = w;
  s.heightMapUnits = h;
  s.frameMbsOnly = frames;
  s.crop[0] = l;
  s.crop[1] = r;
  s.crop[2] = t;
  s.crop[3] = b;
  s.vui = true;
  s.unitsInTick = 1001;
  s.timeScale = 60000;
  return s;
}

TEST(H264SpsTest, SizeAfterCroppingInEveryChromaFormatAndFieldCoding) {
  const SizeCase cases[] = {
      // 1920x1088 coded, 8 lines cropped at the bottom in units of 2 (4:2:0 frames)
      {"1080p 4:2:0", Fields(100, 1, 120, 68, true, 0, 0, 0, 4), 1920, 1080, kScanProgressive},
      // field pairs: map units are 32 lines high, crop units 4 lines
      {"1080i 4:2:0", Fields(100, 1, 120, 34, false, 0, 0, 0, 2), 1920, 1080, kScanInterlaced},
      // 4:2:2: crop units 2 wide and 1 high
      {"4:2:2", Fields(122, 2, 45, 36, true, 4, 4, 0, 6), 704, 570, kScanProgressive},
      // 4:4:4: crop units of one sample
      {"4:4:4", Fields(244, 3, 45, 36, true, 3, 5, 1, 1), 712, 574, kScanProgressive},
      // baseline, no chroma fields: 4:2:0
      {"baseline", Fields(66, 1, 22, 18, true, 0, 0, 0, 0), 352, 288, kScanProgressive},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto packets = Stream(Sps(c.fields), 1, {});
    ProbeSession s(FourCc("T264"), true, true);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_EQ(s.VideoWord(kVideoWidthOffset), c.width);
    EXPECT_EQ(s.VideoWord(kVideoHeightOffset), c.height);
    EXPECT_EQ(s.VideoWord(kVideoScanOffset), c.scan);
    EXPECT_EQ(s.VideoWord(kVideoProfileOffset), c.fields.profile);
    EXPECT_DOUBLE_EQ(s.desc.frameRate, 30000.0 / 1001);
  }
}

// Bytes before the SPS hold 0x01s that are no start code and a zero run of
// two packets and more. The first packet holds 1 to 170 bytes of it, which
// moves every later packet boundary across the run and the SPS's start code:
// its zero bytes and its 0x01 fall into different packets in every way, some
// of them packets of nothing but zeros.
TEST(H264SpsTest, TheSpsIsFoundWhereverAPacketEndCutsItsStartCode) {
  Bytes before = {0, 0, 0, 1, 0x09, 0xF0, 7, 0, 1, 0x67, 1, 0x67, 0x01};
  before.resize(before.size() + 400, 0);
  Bytes es = before;
  const Bytes sps = Sps(Fields(66, 1, 22, 18, true, 0, 0, 0, 0));  // 352x288
  es.insert(es.end(), sps.begin(), sps.end());
  for (uint8_t b : {0, 0, 1, 0x41, 0x9A, 0x20}) es.push_back(b);
  for (size_t firstPayload = 1; firstPayload <= 170; ++firstPayload) {
    SCOPED_TRACE("first packet of " + std::to_string(firstPayload) + " bytes");
    auto packets = Packetize(es, {0}, {}, false, firstPayload);
    ProbeSession s(FourCc("T264"), true, true);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 352u);
    EXPECT_EQ(s.VideoWord(kVideoHeightOffset), 288u);
  }
}

TEST(H264SpsTest, VuiGivesAspectAndHrdBitRate) {
  SpsFields fields = Fields(100, 1, 45, 36, true, 0, 0, 0, 0);  // 720x576, SAR 64:45 from the VUI
  fields.hrdBitRateMinus1 = 62499;                              // (62499 + 1) << 6 = 4 Mbit/s
  fields.pocType = 1;
  auto packets = Stream(Sps(fields), 1, {});
  ProbeSession s(FourCc("H264"), true, true);
  ASSERT_TRUE(s.FeedUntilKnown(packets));
  EXPECT_EQ(s.U16(kVideoAspectXOffset), 16);  // 720·64 : 576·45
  EXPECT_EQ(s.U16(kVideoAspectYOffset), 9);
  EXPECT_EQ(s.desc.bitRate, 4000000);
}

struct RateCase {
  const char* name;
  double ticksPerFrame;  // 90 kHz, each timestamp rounded to a tick
  bool ptsOnly;
  int missingEvery;  // every n-th PES without a timestamp (0: none)
  double rate;
};

// No VUI timing: the rate comes from the access units' timestamps, snapped to
// the common rates, and width, height and frame rate appear together.
TEST(H264SpsTest, WithoutVuiTimingTheRateComesFromTimestamps) {
  const RateCase cases[] = {
      {"25 by DTS", 3600, false, 0, 25.0},
      {"29.97 by PTS only", 3003, true, 0, 30000.0 / 1001},
      {"23.976 by DTS", 3753.75, false, 0, 24000.0 / 1001},
      {"59.94, every third timestamp missing", 1501.5, false, 3, 60000.0 / 1001},
      {"50", 1800, false, 0, 50.0},
      {"15, not a snapped rate", 6000, false, 0, 15.0},
      {"7 fps, measured", 90000.0 / 7, false, 0, 7.0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> timestamps;
    for (int i = 0; i < 30; ++i) {
      bool missing = c.missingEvery != 0 && i % c.missingEvery == c.missingEvery - 1;
      timestamps.push_back(missing ? -1 : Ticks(900000 + static_cast<int64_t>(i * c.ticksPerFrame + 0.5)));
    }
    auto packets = Stream(Sps(SpsFields{}), 30, timestamps, c.ptsOnly);
    ProbeSession s(FourCc("T264"), true, true);
    // Before enough access units: nothing at all, so the stream goes on receiving packets.
    s.Feed(packets[0]);
    EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 0u);
    EXPECT_EQ(s.desc.frameRate, 0.0);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_NEAR(s.desc.frameRate, c.rate, 0.001);
    EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 320u);
    EXPECT_EQ(s.VideoWord(kVideoHeightOffset), 240u);
    EXPECT_LT(s.calls, 20 * 3);
  }
}

TEST(H264SpsTest, WithoutVuiTimingAndWithoutStateRecordTheRateStaysUnknown) {
  std::vector<int64_t> timestamps;
  for (int i = 0; i < 30; ++i) timestamps.push_back(Ticks(3600 * i));
  auto packets = Stream(Sps(SpsFields{}), 30, timestamps);
  ProbeSession s(FourCc("T264"), true, false);
  EXPECT_FALSE(s.FeedUntilKnown(packets));
  EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 0u);
}

}  // namespace
