// VC-1 advanced-profile sequence headers written bit by bit (no encoder of the
// format is at hand): size, interlacing, display aspect, the frame rate of the
// display extension, the HRD bit rate, and the frame rate from timestamps when
// the header states none.
#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"
#include "tests/host/probe_session.h"

namespace {

struct Vc1Fields {
  uint32_t level = 3;
  uint32_t width = 1440, height = 1080;
  bool interlace = false;
  bool displayExt = true;
  uint32_t aspectCode = 3;          // ASPECT_RATIO: 3 is 10:11 samples, 15 extended (4:3 written)
  uint32_t rateNr = 0, rateDr = 0;  // FRAMERATENR / FRAMERATEDR, 0: no FRAMERATE_FLAG
  int32_t rateExp = -1;             // FRAMERATEEXP (FRAMERATEIND 1) when 0 or more
  bool hrd = false;
};

Bytes SequenceHeader(const Vc1Fields& s) {
  BitWriter w;
  w.Bits(3, 2).Bits(s.level, 3).Bits(1, 2).Bits(7, 3).Bits(31, 5).Bit(0);
  w.Bits(s.width / 2 - 1, 12).Bits(s.height / 2 - 1, 12);
  w.Bit(0).Bit(s.interlace).Bit(0).Bit(0).Bit(0).Bit(0);
  w.Bit(s.displayExt);
  if (s.displayExt) {
    w.Bits(1920 - 1, 14).Bits(1080 - 1, 14);
    w.Bit(1).Bits(s.aspectCode, 4);
    if (s.aspectCode == 15) w.Bits(4, 8).Bits(3, 8);
    w.Bit(s.rateNr != 0 || s.rateExp >= 0);
    if (s.rateExp >= 0)
      w.Bit(1).Bits(static_cast<uint32_t>(s.rateExp), 16);
    else if (s.rateNr != 0)
      w.Bit(0).Bits(s.rateNr, 8).Bits(s.rateDr, 4);
    w.Bit(0);  // COLOR_FORMAT_FLAG
  }
  w.Bit(s.hrd);
  if (s.hrd) w.Bits(1, 5).Bits(4, 4).Bits(6, 4).Bits(15624, 16).Bits(1000, 16);
  w.Trailing();
  Bytes out = WithEmulationPrevention({0, 0, 1, 0x0F}, w.bytes());
  for (uint8_t b : {0, 0, 1, 0x0E, 0x80, 0x00, 0x00, 0x09}) out.push_back(b);  // an entry point header
  return out;
}

std::vector<PacketBuffer> Stream(const Bytes& header, std::vector<int64_t> timestamps) {
  Bytes es = header;
  std::vector<size_t> starts;
  for (size_t i = 0; i < timestamps.size(); ++i) {
    starts.push_back(i == 0 ? 0 : es.size());
    for (uint8_t b : {0, 0, 1, 0x0D}) es.push_back(b);
    for (int j = 0; j < 250; ++j) es.push_back(static_cast<uint8_t>(0x10 + j % 60));
  }
  return Packetize(es, starts, timestamps);
}

TEST(Vc1SequenceTest, HeaderWithDisplayExtension) {
  Vc1Fields fields;
  fields.rateNr = 3;  // 30000
  fields.rateDr = 2;  // / 1001
  fields.hrd = true;
  fields.interlace = true;
  ProbeSession s(FourCc("TVC1"), true, true);
  auto packets = Stream(SequenceHeader(fields), {0, 333667});
  ASSERT_TRUE(s.FeedUntilKnown(packets));
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.VideoWord(kVideoWidthOffset), 1440u);
  EXPECT_EQ(s.VideoWord(kVideoHeightOffset), 1080u);
  EXPECT_DOUBLE_EQ(s.desc.frameRate, 30000.0 / 1001);
  EXPECT_EQ(s.U16(kVideoAspectXOffset), 160);  // 1920·10 : 1080·11, reduced
  EXPECT_EQ(s.U16(kVideoAspectYOffset), 99);
  EXPECT_EQ(s.VideoWord(kVideoProfileOffset), 3u);
  EXPECT_EQ(s.VideoWord(kVideoLevelOffset), 3u);
  EXPECT_EQ(s.VideoWord(kVideoScanOffset), kScanInterlaced);
  EXPECT_EQ(s.desc.bitRate, 15625 << 10);  // (HRD_RATE + 1) << (BIT_RATE_EXPONENT + 6)
  s.ExpectMarksKept();
}

TEST(Vc1SequenceTest, WithoutFrameRateTheTimestampsGiveIt) {
  Vc1Fields fields;
  fields.aspectCode = 15;  // extended: 4:3 samples
  std::vector<int64_t> timestamps;
  for (int i = 0; i < 20; ++i) timestamps.push_back(400000 * i);  // 25 per second
  for (const char* code : {"VC1 ", "TVC1"}) {
    SCOPED_TRACE(code);
    ProbeSession s(code[0] == 'V' ? FourCc("VC1 ") : FourCc("TVC1"), true, true);
    auto packets = Stream(SequenceHeader(fields), timestamps);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_GT(s.calls, 5);
    EXPECT_DOUBLE_EQ(s.desc.frameRate, 25.0);
    EXPECT_EQ(s.U16(kVideoAspectXOffset), 64);  // 1920·4 : 1080·3
    EXPECT_EQ(s.U16(kVideoAspectYOffset), 27);
    EXPECT_EQ(s.desc.bitRate, 0);
  }
}

// FRAMERATEEXP states the rate in 1/32 frames per second, up to 2048: a rate
// beyond any real one counts as not stated, and the timestamps give it.
TEST(Vc1SequenceTest, FrameRateInThirtySecondsOnlyWhenPlausible) {
  struct RateCase {
    const char* name;
    int32_t rateExp;
    double frameRate;
  };
  const RateCase cases[] = {
      {"799: 25 frames per second", 799, 25.0},
      {"65535: 2048 frames per second", 65535, 50.0},
  };
  std::vector<int64_t> timestamps;
  for (int i = 0; i < 20; ++i) timestamps.push_back(200000 * i);  // 50 per second
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vc1Fields fields;
    fields.rateExp = c.rateExp;
    ProbeSession s(FourCc("TVC1"), true, true);
    auto packets = Stream(SequenceHeader(fields), timestamps);
    ASSERT_TRUE(s.FeedUntilKnown(packets));
    EXPECT_DOUBLE_EQ(s.desc.frameRate, c.frameRate);
  }
}

}  // namespace
