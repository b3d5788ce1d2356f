// MPEG audio frame headers written by hand for what the encoders at hand do not
// make: layer I, padded frames (whose length the next header must confirm),
// and free-format frames, which carry no length and are not read.
#include <gtest/gtest.h>

#include "tests/host/probe_session.h"

namespace {

struct FrameCase {
  const char* name;
  uint8_t byte1, byte2, byte3;  // the header after its 0xFF
  uint32_t frameBytes;          // the length the header implies, padding included
  bool padded;                  // padding_bit set in every frame
  uint32_t sampleRate, channels, samples, layer;
  int32_t bitRate;  // 0: the stream must not be read
};

// byte1: sync bits, ID, layer, protection_bit; byte2: bitrate_index,
// sampling_frequency, padding_bit, private_bit; byte3: mode, mode_extension,
// copyright, original, emphasis.
constexpr FrameCase kCases[] = {
    // MPEG-1 layer I, 384 kbit/s, 48 kHz: (12 · 384000 / 48000) · 4 bytes
    {"layer I", 0xFF, 0xC4, 0x00, 384, false, 48000, 2, 384, 1, 384000},
    // MPEG-1 layer II, 128 kbit/s, 44.1 kHz: 417 bytes, 418 with padding
    {"layer II", 0xFD, 0x80, 0xC0, 417, false, 44100, 1, 1152, 2, 128000},
    {"layer II padded", 0xFD, 0x80, 0xC0, 418, true, 44100, 1, 1152, 2, 128000},
    // MPEG-2.5 layer III, 8 kbit/s, 11.025 kHz: 72 · 8000 / 11025 = 52 bytes, 53 padded
    {"MPEG-2.5 layer III padded", 0xE3, 0x10, 0x40, 53, true, 11025, 2, 576, 3, 8000},
    // bitrate_index 0: free format
    {"free format", 0xFD, 0x04, 0x00, 500, false, 0, 0, 0, 0, 0},
};

TEST(MpegAudioTest, HeadersOfEveryLayerAndPadding) {
  for (const FrameCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes es;
    // A frame counts once the next header lies at its end: every frame
    // length must be right, padding included.
    for (int frame = 0; frame < 3; ++frame) {
      size_t at = es.size();
      es.resize(at + c.frameBytes, 0x00);
      es[at] = 0xFF;
      es[at + 1] = c.byte1;
      es[at + 2] = static_cast<uint8_t>(c.padded ? c.byte2 | 0x02 : c.byte2);
      es[at + 3] = c.byte3;
    }
    for (size_t i = 0; i < es.size(); ++i) {
      if (es[i] == 0x00) es[i] = 0x55;  // frame data without a sync word
    }
    auto packets = Packetize(es);
    ProbeSession s(FourCc("MP2A"), false, true);
    bool known = s.FeedUntilKnown(packets);
    if (c.bitRate == 0) {
      EXPECT_FALSE(known);
      continue;
    }
    ASSERT_TRUE(known);
    EXPECT_EQ(s.AudioWord(kAudioSampleRateOffset), c.sampleRate);
    EXPECT_EQ(s.AudioWord(kAudioChannelsOffset), c.channels);
    EXPECT_EQ(s.AudioWord(kAudioSampleWordOffset), c.samples);
    EXPECT_EQ(s.AudioWord(kAudioDetailOffset), c.layer);
    EXPECT_EQ(s.desc.bitRate, c.bitRate);
  }
}

// A frame whose end is followed by junk, not by the next header, is no frame:
// the stream's facts come from the frames after the junk. Both are layer II
// at 44.1 kHz, the first at 128 kbit/s, the others at 160 kbit/s.
TEST(MpegAudioTest, AFrameNotFollowedByAHeaderDoesNotCount) {
  // Frame data and junk without a sync byte, and no two packets alike (the
  // decoder manager reads a packet handed over twice once).
  auto fill = [](Bytes& es, size_t length) {
    for (size_t i = 0; i < length; ++i) es.push_back(static_cast<uint8_t>(0x20 + es.size() % 61));
  };
  auto frame = [&](Bytes& es, uint8_t byte2, size_t length) {
    for (uint8_t b : {uint8_t{0xFF}, uint8_t{0xFD}, byte2, uint8_t{0xC0}}) es.push_back(b);
    fill(es, length - 4);
  };
  Bytes es;
  frame(es, 0x80, 417);
  fill(es, 7);
  for (int i = 0; i < 3; ++i) frame(es, 0x90, 522);
  auto packets = Packetize(es);
  ProbeSession s(FourCc("MP2A"), false, true);
  ASSERT_TRUE(s.FeedUntilKnown(packets));
  EXPECT_EQ(s.desc.bitRate, 160000);
}

}  // namespace
