// The codec parameter pass, seen through a recording decoder manager.
#include "probe/codec_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "tests/probe/probe_fixtures.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

struct ManagerCall {
  bool video;
  uint32_t code;
  bool hasPacket;
  int32_t pid;
  int32_t mediaKind;
  int64_t pts;
  ProbeStateRecord* state;
  ProbeStateRecord stateSeen;  // the record as it was when the call was made
  void* params;
  int32_t* bitRate;
  ByteVector payload = {};  // the payload bounds of the packet handed over
};

// What a fake manager does on a probing call: fill nothing, fill the
// parameters, refuse. Closing calls get no response.
using Response = std::function<int32_t(const ManagerCall&)>;

struct RecordingManager {
  std::vector<ManagerCall> calls;
  Response respond;

  std::vector<ManagerCall> Probing() const { return Select(true); }
  std::vector<ManagerCall> Closing() const { return Select(false); }

 private:
  std::vector<ManagerCall> Select(bool withPacket) const {
    std::vector<ManagerCall> out;
    for (const ManagerCall& c : calls)
      if (c.hasPacket == withPacket) out.push_back(c);
    return out;
  }
};

RecordingManager* recorder = nullptr;

int32_t Record(bool video, uint32_t code, TsPacket* packet, ProbeStateRecord* state, void* params, int32_t* bitRate) {
  ManagerCall call{video,
                   code,
                   packet != nullptr,
                   packet ? packet->pid : -1,
                   packet ? packet->mediaKind : -1,
                   packet ? packet->pts : -1,
                   state,
                   state ? *state : ProbeStateRecord{},
                   params,
                   bitRate};
  if (packet && packet->payloadStart < packet->payloadEnd)
    call.payload.assign(packet->data + packet->payloadStart, packet->data + packet->payloadEnd);
  recorder->calls.push_back(call);
  return packet && recorder->respond ? recorder->respond(call) : 0;
}

int32_t TS_CALL FakeVideo(uint32_t code, TsPacket* packet, ProbeStateRecord* state, void* params, int32_t* bitRate,
                          int32_t) {
  return Record(true, code, packet, state, params, bitRate);
}
int32_t TS_CALL FakeAudio(uint32_t code, TsPacket* packet, ProbeStateRecord* state, void* params, int32_t* bitRate,
                          int32_t) {
  return Record(false, code, packet, state, params, bitRate);
}

constexpr DecoderManagerCalls kFakeManager = {FakeVideo, FakeAudio};

// Fills what the host needs of a stream: size and frame rate, or rate,
// channels and depth; the bit rate only when asked.
void FillParams(const ManagerCall& call, bool withBitRate) {
  auto* words = static_cast<uint32_t*>(call.params);
  if (call.video) {
    words[0] = 720;
    words[1] = 576;
    const double frameRate = 25.0;
    std::memcpy(static_cast<uint8_t*>(call.params) + 8, &frameRate, sizeof frameRate);
  } else {
    words[0] = 48000;
    words[1] = 2;
    words[2] = 16;
  }
  if (withBitRate) *call.bitRate = call.video ? 4000000 : 192000;
}

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;

// Alternating one-packet PES packets of the two PIDs, PTS 900000 on every one.
TsBuilder AlternatingPes(int pairs, uint16_t videoPid = kVideoPid, uint16_t audioPid = kAudioPid) {
  TsBuilder ts(188);
  for (int i = 0; i < pairs; ++i) {
    ts.Pes(videoPid, PesBuilder().StreamId(0xE0).Pts(900000).Dts(896400).PayloadBytes(100));
    ts.Pes(audioPid, PesBuilder().StreamId(0xC0).Pts(900000).PayloadBytes(100));
  }
  return ts;
}

int FullReads(const MemoryIo& io, int32_t packetSize) {
  int n = 0;
  for (const IoCall& c : io.calls)
    if (c.kind == IoCall::kRead && c.b == packetSize) ++n;
  return n;
}

// The manager got each PID's PES payload bytes, all of them and nothing else.
void ExpectHandedPayloads(const RecordingManager& manager, std::map<int32_t, ByteVector> expected) {
  std::map<int32_t, ByteVector> handed;
  for (const ManagerCall& call : manager.Probing())
    handed[call.pid].insert(handed[call.pid].end(), call.payload.begin(), call.payload.end());
  for (int32_t pid : {kVideoPid, kAudioPid}) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(handed[pid].size(), expected[pid].size());
    EXPECT_TRUE(handed[pid] == expected[pid]);
  }
}

class CodecParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder = &manager; }
  void TearDown() override { recorder = nullptr; }

  void Run(MediaFileDesc& desc, MemoryIo& io, int64_t startOffset = 0) {
    IoCallbacks callbacks = io.Callbacks();
    ProbeCodecParams(kFakeManager, desc, callbacks, packet, 188, startOffset, states);
  }

  RecordingManager manager;
  ProbeStateMap states;
  uint8_t packet[4096] = {};
};

TEST_F(CodecParamsTest, StopsAtThePacketThatSettlesTheDescriptionAndClosesEveryRecord) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("T264"));
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP2A"));
  manager.respond = [](const ManagerCall& call) {
    FillParams(call, /*withBitRate=*/true);
    return 0;
  };
  ByteVector bytes(100, 0x00);  // the first packet lies at offset 100
  ByteVector ts = AlternatingPes(20).Bytes();
  bytes.insert(bytes.end(), ts.begin(), ts.end());
  MemoryIo io(bytes);

  Run(*desc, io, 100);

  ASSERT_FALSE(io.calls.empty());
  EXPECT_EQ(io.calls[0].kind, IoCall::kSeek);
  EXPECT_EQ(io.calls[0].a, 100);
  EXPECT_EQ(io.calls[0].b, kSeekSet);
  EXPECT_EQ(FullReads(io, 188), 2) << "settled after the first audio packet";

  const std::vector<ManagerCall> probing = manager.Probing();
  ASSERT_EQ(probing.size(), 2u);
  EXPECT_TRUE(probing[0].video);
  EXPECT_EQ(probing[0].code, FourCc("T264"));
  EXPECT_EQ(probing[0].pid, kVideoPid);
  EXPECT_EQ(probing[0].mediaKind, kMediaVideo);
  EXPECT_EQ(probing[0].pts, 100000000) << "the packet reaches the manager parsed";
  EXPECT_EQ(probing[0].params, static_cast<void*>(Video(*desc).videoParams));
  EXPECT_EQ(probing[0].bitRate, &Video(*desc).bitRate);
  EXPECT_EQ(probing[0].stateSeen.command, kProbeCommandProbe);
  EXPECT_EQ(probing[0].stateSeen.codecCode, FourCc("T264"));

  // An audio stream's record is made on first use, with codec code 0.
  EXPECT_FALSE(probing[1].video);
  EXPECT_EQ(probing[1].code, FourCc("MP2A"));
  EXPECT_EQ(probing[1].mediaKind, kMediaAudio);
  EXPECT_EQ(probing[1].params, static_cast<void*>(Audio(*desc).audioParams));
  ASSERT_NE(probing[1].state, nullptr);
  EXPECT_EQ(probing[1].stateSeen.command, kProbeCommandProbe);
  EXPECT_EQ(probing[1].stateSeen.codecCode, 0u);

  // Closing calls in ascending PID order, each with command 2 and nothing else.
  const std::vector<ManagerCall> closing = manager.Closing();
  ASSERT_EQ(closing.size(), 2u);
  EXPECT_TRUE(closing[0].video);
  EXPECT_EQ(closing[0].code, FourCc("T264"));
  EXPECT_EQ(closing[0].state, probing[0].state);
  EXPECT_FALSE(closing[1].video);
  EXPECT_EQ(closing[1].code, 0u) << "the record's code, not the stream's";
  EXPECT_EQ(closing[1].state, probing[1].state);
  for (const ManagerCall& c : closing) {
    EXPECT_EQ(c.stateSeen.command, kProbeCommandClose);
    EXPECT_EQ(c.params, nullptr);
    EXPECT_EQ(c.bitRate, nullptr);
  }
  EXPECT_EQ(manager.calls.size(), 4u) << "closing calls come last";
  EXPECT_EQ(states.size(), 2u) << "the records stay until the probe ends";
}

// Audio parameters known but no bit rate: the stream wants no more packets,
// yet the description is not settled, so the pass reads on to its end.
TEST_F(CodecParamsTest, AudioWithoutBitRateRunsToTheEndOrTheLimit) {
  struct Case {
    const char* name;
    int64_t fillerPackets;
    int expectedReads;
  };
  const Case cases[] = {{"end of file", 0, 40}, {"packet limit", 40000, 32769}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.calls.clear();
    states.clear();
    auto desc = NewDescription();
    AddProgram(*desc, 1);
    AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
    AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP1A"));
    manager.respond = [](const ManagerCall& call) {
      FillParams(call, /*withBitRate=*/call.video);
      return 0;
    };
    ByteVector bytes = AlternatingPes(20).Bytes();
    MemoryIo io(bytes);
    io.SetGeneratedTail(c.fillerPackets * 188, FillerPackets(static_cast<int64_t>(bytes.size()), 188));

    Run(*desc, io);

    EXPECT_EQ(FullReads(io, 188), c.expectedReads);
    const std::vector<ManagerCall> probing = manager.Probing();
    ASSERT_EQ(probing.size(), 2u) << "one call each: both streams' parameters are known after it";
    EXPECT_EQ(Audio(*desc).bitRate, 0);
  }
}

// Which streams pass a state record, with which code, and which records get
// a closing call through which operation.
TEST_F(CodecParamsTest, StateRecordsByCodec) {
  struct Case {
    const char* name;
    int32_t mediaKind;
    uint32_t code;
    bool passesState;
    uint32_t recordCode;
    int closingVideo, closingAudio;
  };
  const Case cases[] = {
      {"H264 seeded", kMediaVideo, FourCc("H264"), true, FourCc("H264"), 1, 0},
      {"TVC1 seeded", kMediaVideo, FourCc("TVC1"), true, FourCc("TVC1"), 1, 0},
      {"MP2V no record", kMediaVideo, FourCc("MP2V"), false, 0, 0, 0},
      {"MP4V no record", kMediaVideo, FourCc("MP4V"), false, 0, 0, 0},
      {"MP2A made on first use", kMediaAudio, FourCc("MP2A"), true, 0, 0, 1},
      {"TAAC audio is not seeded", kMediaAudio, FourCc("TAAC"), true, 0, 0, 1},
      {"AC3 no record", kMediaAudio, FourCc("AC3 "), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager.calls.clear();
    states.clear();
    auto desc = NewDescription();
    AddProgram(*desc, 1);
    AddStream(*desc, 0, c.mediaKind, kVideoPid, c.code);
    TsBuilder ts(188);
    for (int i = 0; i < 3; ++i) ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(900000).PayloadBytes(100));
    MemoryIo io(ts.Bytes());

    Run(*desc, io);

    const std::vector<ManagerCall> probing = manager.Probing();
    ASSERT_EQ(probing.size(), 3u) << "an unsettled stream gets every packet";
    for (const ManagerCall& call : probing) {
      EXPECT_EQ(call.video, c.mediaKind == kMediaVideo);
      EXPECT_EQ(call.state != nullptr, c.passesState);
      if (call.state) {
        EXPECT_EQ(call.stateSeen.codecCode, c.recordCode);
        EXPECT_EQ(call.stateSeen.command, kProbeCommandProbe);
      }
    }
    int video = 0, audio = 0;
    for (const ManagerCall& call : manager.Closing()) {
      (call.video ? video : audio) += 1;
      EXPECT_EQ(call.code, c.recordCode);
      EXPECT_EQ(call.stateSeen.command, kProbeCommandClose);
    }
    EXPECT_EQ(video, c.closingVideo);
    EXPECT_EQ(audio, c.closingAudio);
  }
}

TEST_F(CodecParamsTest, SeededRecordThatNoPacketReachesStillGetsItsClosingCall) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
  AddStream(*desc, 0, kMediaVideo, 0x300, FourCc("T264"));  // no packet of this PID in the file
  MemoryIo io(AlternatingPes(3).Bytes());

  Run(*desc, io);

  for (const ManagerCall& call : manager.Probing()) EXPECT_EQ(call.pid, kVideoPid);
  const std::vector<ManagerCall> closing = manager.Closing();
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_TRUE(closing[0].video);
  EXPECT_EQ(closing[0].code, FourCc("T264"));
  EXPECT_EQ(closing[0].stateSeen.command, kProbeCommandClose);
  EXPECT_EQ(closing[0].stateSeen.managerWord, 0u);
  EXPECT_EQ(closing[0].stateSeen.codecCode, FourCc("T264"));
}

// Each packet reaches the manager once for each program that lists its PID;
// the one record of the PID keeps the code of the last stream seeded.
TEST_F(CodecParamsTest, PidListedByTwoProgramsIsProbedForEach) {
  auto desc = NewDescription();
  AddProgram(*desc, 1, 0x1000);
  AddProgram(*desc, 2, 0x1001);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("H264"));
  AddStream(*desc, 1, kMediaVideo, kVideoPid, FourCc("T264"));
  TsBuilder ts(188);
  for (int i = 0; i < 3; ++i) ts.Pes(kVideoPid, PesBuilder().StreamId(0xE0).Pts(900000).PayloadBytes(100));
  MemoryIo io(ts.Bytes());

  Run(*desc, io);

  const std::vector<ManagerCall> probing = manager.Probing();
  ASSERT_EQ(probing.size(), 6u);
  for (size_t i = 0; i < probing.size(); ++i) {
    SCOPED_TRACE(i);
    const int program = static_cast<int>(i % 2);
    EXPECT_EQ(probing[i].code, Video(*desc, program).codecCode);
    EXPECT_EQ(probing[i].params, static_cast<void*>(Video(*desc, program).videoParams));
    EXPECT_EQ(probing[i].state, probing[0].state);
    EXPECT_EQ(probing[i].stateSeen.codecCode, FourCc("T264"));
  }
  ASSERT_EQ(manager.Closing().size(), 1u);
  EXPECT_EQ(manager.Closing()[0].code, FourCc("T264"));
}

TEST_F(CodecParamsTest, RefusedStreamGetsNoMorePacketsAndCountsAsSettled) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("MP2V"));
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP1A"));
  manager.respond = [](const ManagerCall& call) {
    if (call.video) return kProbeRefused;
    FillParams(call, /*withBitRate=*/true);
    return 0;
  };
  MemoryIo io(AlternatingPes(10).Bytes());

  Run(*desc, io);

  EXPECT_EQ(Video(*desc).probeStatus, kProbeRefused);
  EXPECT_EQ(Audio(*desc).probeStatus, 0);
  int videoCalls = 0;
  for (const ManagerCall& call : manager.Probing()) videoCalls += call.video;
  EXPECT_EQ(videoCalls, 1);
  EXPECT_EQ(FullReads(io, 188), 2) << "the refused video counts as settled once the audio is";
}

// Two PIDs interleaved packet by packet, the audio in PES shorter than a
// packet, each PID opening with packets that continue a PES begun before
// the file (the audio's second after the video's first PES start): each PID's parser follows its own PES, so the
// manager gets every PES payload byte of each and nothing else.
TEST_F(CodecParamsTest, InterleavedPidsEachFollowTheirOwnPes) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("T264"));
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP2A"));
  std::vector<PacketFields> videoRun = {{kVideoPid, false, ByteVector(184, 0x31)}};
  std::vector<PacketFields> audioRun = {{kAudioPid, false, ByteVector(184, 0x32)},
                                        {kAudioPid, false, ByteVector(184, 0x33)}};
  std::map<int32_t, ByteVector> expected;
  for (int i = 0; i < 3; ++i) {
    const PesBuilder pes = PesBuilder().StreamId(0xE0).Pts(900000).Dts(896400).PayloadBytes(1000);
    for (const PacketFields& p : TsBuilder::PesPackets(kVideoPid, pes)) videoRun.push_back(p);
    const ByteVector bytes = pes.Build();
    expected[kVideoPid].insert(expected[kVideoPid].end(), bytes.begin() + 19, bytes.end());
  }
  for (int i = 0; i < 12; ++i) {
    const PesBuilder pes = PesBuilder().StreamId(0xC0).Pts(900000).PayloadBytes(96);
    for (const PacketFields& p : TsBuilder::PesPackets(kAudioPid, pes)) audioRun.push_back(p);
    const ByteVector bytes = pes.Build();
    expected[kAudioPid].insert(expected[kAudioPid].end(), bytes.begin() + 14, bytes.end());
  }
  TsBuilder ts(188);
  ts.Interleave({videoRun, audioRun});
  MemoryIo io(ts.Bytes());

  Run(*desc, io);

  ExpectHandedPayloads(manager, expected);
}

// Copies of packets (a PES start, a continuation, each right behind its
// original or behind the other PID's next packet) reach the manager once.
TEST_F(CodecParamsTest, CopiesOfPacketsReachTheManagerOnce) {
  auto desc = NewDescription();
  AddProgram(*desc, 1);
  AddStream(*desc, 0, kMediaVideo, kVideoPid, FourCc("T264"));
  AddStream(*desc, 0, kMediaAudio, kAudioPid, FourCc("MP2A"));
  std::vector<PacketFields> packets;
  std::map<int32_t, ByteVector> expected;
  for (int i = 0; i < 2; ++i) {
    const PesBuilder video = PesBuilder().StreamId(0xE0).Pts(900000).Dts(896400).PayloadBytes(1000);
    const PesBuilder audio = PesBuilder().StreamId(0xC0).Pts(900000).PayloadBytes(300);
    std::vector<PacketFields> v = TsBuilder::PesPackets(kVideoPid, video);
    std::vector<PacketFields> a = TsBuilder::PesPackets(kAudioPid, audio);
    for (size_t k = 0; k < v.size() || k < a.size(); ++k) {
      if (k < v.size()) packets.push_back(v[k]);
      if (k < a.size()) packets.push_back(a[k]);
    }
    const ByteVector videoBytes = video.Build(), audioBytes = audio.Build();
    expected[kVideoPid].insert(expected[kVideoPid].end(), videoBytes.begin() + 19, videoBytes.end());
    expected[kAudioPid].insert(expected[kAudioPid].end(), audioBytes.begin() + 14, audioBytes.end());
  }
  TsBuilder ts(188);
  for (size_t k = 0; k < packets.size(); ++k) {
    ts.Packet(packets[k]);
    const int built = ts.PacketCount() - 1;
    // Each PES pair is v a v a v v v v: a video PES start, a video packet
    // behind the audio's next one, an audio continuation.
    if (k == 0 || k == 11) ts.Repeat(built);
    if (k == 3) ts.Repeat(built - 1);
  }
  MemoryIo io(ts.Bytes());

  Run(*desc, io);

  ExpectHandedPayloads(manager, expected);
}

}  // namespace
