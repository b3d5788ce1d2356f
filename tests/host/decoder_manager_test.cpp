// The decoder manager's contract with the probe: refusals, the per-stream
// context from the first probing call to the closing call, a packet handed over
// twice for a PID in two programs, and packets whose bounds or bytes are wrong.
#include <gtest/gtest.h>

#include <random>

#include "tests/host/probe_session.h"

namespace {

constexpr const char* kVideoCodes[] = {"MP1V", "MP2V", "MP4V", "T264", "H264", "TVC1", "VC1 "};
constexpr const char* kAudioCodes[] = {"MP1A", "MP2A", "TAAC", "AC3 ", "DTS "};

uint32_t Code(const char* text) {
  char code[5] = {text[0], text[1], text[2], text[3], 0};
  return FourCc(code);
}

TEST(DecoderManagerTest, RefusesCodesItCannotRead) {
  auto packets = Packetize(ReadFixture("mp2_48000_2.mp2"));
  StreamDesc desc{};
  for (uint32_t code : {FourCc("LPCM"), FourCc("SUBT"), uint32_t{0}, FourCc("MP2A"), FourCc("T264")}) {
    SCOPED_TRACE(code);
    ProbeStateRecord state{kProbeCommandProbe, 0, 0};
    EXPECT_EQ(ProbeVideoParams(code, &packets[0].packet, &state, desc.videoParams, &desc.bitRate, 0),
              code == FourCc("T264") ? 0 : kProbeRefused);
    if (code != FourCc("T264")) {
      EXPECT_EQ(state.managerWord, 0u) << "no context for a refused stream";
    }
    state.command = kProbeCommandClose;
    ProbeVideoParams(code, nullptr, &state, nullptr, nullptr, 0);
    EXPECT_EQ(state.managerWord, 0u);
  }
  for (uint32_t code : {FourCc("LPCM"), FourCc("MP2V"), uint32_t{0}}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ProbeAudioParams(code, &packets[0].packet, nullptr, desc.audioParams, &desc.bitRate, 0), kProbeRefused);
  }
  for (const char* code : kVideoCodes)
    EXPECT_EQ(ProbeVideoParams(Code(code), nullptr, nullptr, nullptr, nullptr, 0), 0) << code;
  for (const char* code : kAudioCodes)
    EXPECT_EQ(ProbeAudioParams(Code(code), nullptr, nullptr, nullptr, nullptr, 0), 0) << code;
}

TEST(DecoderManagerTest, ContextLivesFromTheFirstProbingCallToTheClosingCall) {
  auto packets = Packetize(ReadFixture("aac_44100_2.aac"));
  ProbeSession s(FourCc("TAAC"), false, true);
  EXPECT_EQ(s.state.managerWord, 0u);
  s.Feed(packets[0]);
  uint32_t context = s.state.managerWord;
  EXPECT_NE(context, 0u);
  s.Feed(packets[1]);
  EXPECT_EQ(s.state.managerWord, context) << "one context for the whole probe";
  // An audio record made on first use carries code 0: the closing call comes
  // with code 0 through ProbeAudioParams, and frees the context all the same.
  s.Close();
  EXPECT_EQ(s.state.managerWord, 0u);
  EXPECT_EQ(s.state.command, kProbeCommandClose);
  // A record that never reached a probing call, closed through the video operation.
  ProbeStateRecord seeded{0, 0, FourCc("T264")};
  seeded.command = kProbeCommandClose;
  EXPECT_EQ(ProbeVideoParams(FourCc("T264"), nullptr, &seeded, nullptr, nullptr, 0), 0);
  EXPECT_EQ(seeded.managerWord, 0u);
}

TEST(DecoderManagerTest, ClosingCallsFreeEveryCodecsContext) {
  Bytes noise(4000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  auto packets = Packetize(noise);
  for (const char* code : kVideoCodes) {
    SCOPED_TRACE(code);
    ProbeSession s(Code(code), true, true);
    for (PacketBuffer& b : packets) s.Feed(b);
    EXPECT_NE(s.state.managerWord, 0u);
    s.Close();
    EXPECT_EQ(s.state.managerWord, 0u);
  }
  for (const char* code : kAudioCodes) {
    SCOPED_TRACE(code);
    ProbeSession s(Code(code), false, true);
    for (PacketBuffer& b : packets) s.Feed(b);
    EXPECT_NE(s.state.managerWord, 0u);
    s.Close();
    EXPECT_EQ(s.state.managerWord, 0u);
  }
}

// A PID in two programs: every packet comes twice with the PID's one record,
// once for each stream. The stream is read once, and both streams get the same
// parameters as a stream of one program would.
TEST(DecoderManagerTest, PacketHandedOverTwiceIsReadOnce) {
  for (const char* file : {"aac_44100_2.aac", "mp2_48000_2.mp2"}) {
    SCOPED_TRACE(file);
    Bytes es = ReadFixture(file);
    uint32_t code = file[0] == 'a' ? FourCc("TAAC") : FourCc("MP2A");
    auto single = Packetize(es);
    ProbeSession alone(code, false, true);
    ASSERT_TRUE(alone.FeedUntilKnown(single));

    auto packets = Packetize(es);
    ProbeStateRecord state{0, 0, 0};
    StreamDesc first{};
    StreamDesc second{};
    for (PacketBuffer& b : packets) {
      b.packet.data = b.data;
      for (StreamDesc* desc : {&first, &second}) {
        if (desc->audioParams[0] != 0) continue;
        state.command = kProbeCommandProbe;
        ProbeAudioParams(code, &b.packet, &state, desc->audioParams, &desc->bitRate, 0);
      }
    }
    state.command = kProbeCommandClose;
    ProbeAudioParams(0, nullptr, &state, nullptr, nullptr, 0);
    for (const StreamDesc* desc : {&first, &second}) {
      EXPECT_EQ(std::memcmp(desc->audioParams, alone.desc.audioParams, sizeof desc->audioParams), 0);
      EXPECT_EQ(desc->bitRate, alone.desc.bitRate);
    }
  }
}

// Packet records with bounds outside the packet, or no bytes at all: nothing is
// read and nothing is written.
TEST(DecoderManagerTest, BadPayloadBoundsAreIgnored) {
  struct BoundsCase {
    const char* name;
    int32_t start, end;
    bool nullData;
  };
  const BoundsCase cases[] = {
      {"start negative", -100, 180, false},     {"start in the header", 0, 188, false},
      {"start beyond end", 100, 50, false},     {"start beyond the packet", 400, 600, false},
      {"huge end", 18, 0x7FFFFFFF, false},      {"null data", 18, 188, true},
      {"end inside the header", 18, 22, false},
  };
  Bytes es = ReadFixture("ac3_48000_6.ac3");
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The header sits where a wrong reading would find it: at offset 0, 4 and 18.
    uint8_t data[188];
    std::memset(data, 0, sizeof data);
    for (size_t at : {0, 4, 18}) std::memcpy(data + at, es.data(), 8);
    data[1] = 0x40;
    TsPacket packet{};
    packet.data = c.nullData ? nullptr : data;
    packet.payloadStart = c.start;
    packet.payloadEnd = c.end;
    packet.pts = packet.dts = -1;
    StreamDesc desc{};
    EXPECT_EQ(ProbeAudioParams(FourCc("AC3 "), &packet, nullptr, desc.audioParams, &desc.bitRate, 0), 0);
    if (std::string(c.name) == "huge end") {
      EXPECT_EQ(desc.audioParams[0], 48000u) << "the payload is read up to the 188th byte";
    } else {
      EXPECT_EQ(desc.audioParams[0], 0u);
      EXPECT_EQ(desc.bitRate, 0);
    }
  }
}

// Random payloads and random cuts of real streams, for every code, with and
// without a state record: the manager never crashes, writes only its own
// fields, and what it fills is plausible.
TEST(DecoderManagerTest, SurvivesArbitraryBytes) {
  std::mt19937 random(12345);
  std::vector<Bytes> sources = {ReadFixture("h264_320x180_23976_cqm.h264"),
                                ReadFixture("mpeg2_720x480_2997i.m2v"),
                                ReadFixture("mpeg4_352x288_25.m4v"),
                                ReadFixture("aac_48000_6.aac"),
                                ReadFixture("dts_48000_6.dts"),
                                ReadFixture("eac3_48000_2.eac3")};
  for (int round = 0; round < 60; ++round) {
    Bytes es = sources[static_cast<size_t>(round) % sources.size()];
    // Flip bytes, and every other round replace whole stretches by random bytes.
    for (size_t i = 0; i < es.size(); ++i) {
      if (random() % 50 == 0) es[i] = static_cast<uint8_t>(random());
      if (round % 2 && (i / 97) % 3 == 0) es[i] = static_cast<uint8_t>(random());
    }
    std::vector<size_t> starts = {0};
    std::vector<int64_t> timestamps = {static_cast<int64_t>(random() % 1000000)};
    for (size_t at = 1 + random() % 700; at < es.size(); at += 1 + random() % 700) {
      starts.push_back(at);
      timestamps.push_back(random() % 4 == 0 ? -1 : static_cast<int64_t>(random() % 100000000));
    }
    auto packets = Packetize(es, starts, timestamps, false, 1 + random() % 180);
    for (const char* code : kVideoCodes) {
      for (bool withState : {true, false}) {
        ProbeSession s(Code(code), true, withState);
        for (PacketBuffer& b : packets) s.Feed(b);
        s.Close();
        s.ExpectMarksKept();
        if (s.Known()) {
          EXPECT_TRUE(s.desc.frameRate > 0.0 && s.desc.frameRate <= 1000.0) << code;
        }
      }
    }
    for (const char* code : kAudioCodes) {
      for (bool withState : {true, false}) {
        ProbeSession s(Code(code), false, withState);
        for (PacketBuffer& b : packets) s.Feed(b);
        s.Close();
        s.ExpectMarksKept();
        if (s.Known()) {
          EXPECT_GT(s.desc.bitRate, 0) << code;
        }
      }
    }
  }
}

}  // namespace
