// The continuity_counter rule on its own, and the read path with it: copies
// of a packet passed over, everything else delivered, in both read modes and
// every framing, with PIDs interleaved packet by packet.
#include "demux/packet_copies.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "demux/read_path.h"
#include "packet/continuity_counter.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace {

constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;
const std::vector<ProgramLayout> kProgram = {{1, kPmtPid, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};

uint8_t HeaderByte3(int counter, bool adaptation = false) {
  return static_cast<uint8_t>(0x10 | (adaptation ? 0x20 : 0) | (counter & 0x0F));
}

TEST(PacketCopiesTest, StepsOfOnePidsCounter) {
  struct Step {
    const char* name;
    int counter;
    bool discontinuity;
    CounterStep expected;
    int lost;  // for a gap
  };
  // One PID's packets with payload, in order.
  constexpr Step kSteps[] = {
      {"first packet", 14, false, CounterStep::kStart, 0},
      {"next", 15, false, CounterStep::kInOrder, 0},
      {"round past 15", 0, false, CounterStep::kInOrder, 0},
      {"repeat", 0, false, CounterStep::kRepeat, 0},
      {"after the repeat", 1, false, CounterStep::kInOrder, 0},
      {"two lost", 4, false, CounterStep::kGap, 2},
      {"fourteen lost, round past 15", 3, false, CounterStep::kGap, 14},
      {"jump announced", 9, true, CounterStep::kStart, 0},
      {"repeat announced", 9, true, CounterStep::kStart, 0},
      {"next, announced too", 10, true, CounterStep::kInOrder, 0},
  };
  CounterExpectation expected = kNothingExpected;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    uint8_t packet[188] = {
        0x47, 0x01, 0x01, HeaderByte3(s.counter, s.discontinuity), 1, static_cast<uint8_t>(s.discontinuity ? 0x80 : 0)};
    const CounterExpectation before = expected;
    EXPECT_EQ(StepCounter(expected, packet, 0x101), s.expected);
    EXPECT_EQ(static_cast<uint8_t>(expected) & kCounterMask, (s.counter + 1) & kCounterMask);
    if (s.expected == CounterStep::kGap) {
      EXPECT_EQ(PacketsLostAtGap(before, packet), s.lost);
    }
  }
}

// A watcher that counts what the read path tells.
struct CountedEvents : ReadEvents {
  int duplicates = 0, breaks = 0, lost = 0, unknownLoss = 0;
  void PacketRead(const uint8_t*) override {}
  void DuplicateDropped(uint16_t) override { ++duplicates; }
  void ContinuityBroken(uint16_t, int32_t n) override {
    ++breaks;
    if (n < 0)
      ++unknownLoss;
    else
      lost += n;
  }
  void SyncLost(int32_t) override {}
  void TimestampJumped(uint16_t, TimestampStep) override {}
};

// Three PES of video (2000 bytes) and of audio (400 bytes), one packet of
// each PID in turn, every counter written out, so that leaving a packet out
// leaves a gap in its PID's counter.
std::vector<PacketFields> Interleaved() {
  std::vector<PacketFields> video, audio, all;
  for (int i = 0; i < 3; ++i) {
    const uint64_t t = 900000 + 3600 * static_cast<uint64_t>(i);
    for (PacketFields& f : TsBuilder::PesPackets(kVideoPid, PesBuilder().Pts(t + 3600).Dts(t).PayloadBytes(2000)))
      video.push_back(f);
    for (PacketFields& f : TsBuilder::PesPackets(kAudioPid, PesBuilder().StreamId(0xC0).Pts(t).PayloadBytes(400)))
      audio.push_back(f);
  }
  for (size_t i = 0; i < video.size() || i < audio.size(); ++i) {
    if (i < video.size()) all.push_back(video[i]);
    if (i < audio.size()) all.push_back(audio[i]);
  }
  std::map<uint16_t, int> counters;
  for (PacketFields& f : all) f.continuityCounter = counters[f.pid]++ & 0x0F;
  return all;
}

// What is done to the interleaved packets: packets left out, copies of a
// packet appended after another one, counters rewritten.
struct Damage {
  const char* name;
  std::set<int> dropped;
  std::multimap<int, int> copies;  // after packet i (of the sequence), a copy of packet j
  std::map<int, int> shifts;       // from packet i on, its PID's counters go on from this much further
  std::set<int> announced;         // packet i carries discontinuity_indicator
  int duplicates, breaks, lost, unknownLoss;
};

// The file with the damage; with `withCopies` false, the same without the
// copies: what was sent.
ByteVector Build(const Damage& d, int packetSize, bool withCopies) {
  std::vector<PacketFields> packets = Interleaved();
  for (const auto& [from, shift] : d.shifts)
    for (size_t i = static_cast<size_t>(from); i < packets.size(); ++i)
      if (packets[i].pid == packets[static_cast<size_t>(from)].pid)
        packets[i].continuityCounter = (packets[i].continuityCounter + shift) & 0x0F;
  TsBuilder ts(packetSize);
  std::map<int, int> builtIndex;  // sequence index to the index among packets built
  for (int i = 0; i < static_cast<int>(packets.size()); ++i) {
    if (d.dropped.count(i)) continue;
    PacketFields f = packets[static_cast<size_t>(i)];
    if (d.announced.count(i)) {
      f.discontinuity = true;
      f.fillWithStuffing = false;
      f.adaptationLength = 1;
      f.payload.resize(std::min<size_t>(f.payload.size(), 182));
    }
    builtIndex[i] = ts.PacketCount();
    ts.Packet(f);
    auto [from, to] = d.copies.equal_range(i);
    for (auto it = from; it != to && withCopies; ++it) ts.Repeat(builtIndex.at(it->second));
  }
  return ts.Bytes();
}

// Every packet's payload bytes, per PID, and the timestamps, as delivered.
struct Reading {
  std::map<int32_t, ByteVector> bytes;
  std::map<int32_t, int> packets;
  std::vector<int64_t> timestamps;
};

Reading Read(const ByteVector& file, int packetSize, int32_t mode, int32_t pid, ReadEvents* events) {
  MemoryIo io(file);
  DemuxerSetup setup(io, packetSize, packetSize == 192 ? 4 : 0, kProgram);
  setup.demuxer.events = events;
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  TsPacket packet{};
  Reading r;
  for (int guard = 0; guard < 10000; ++guard) {
    packet.data = buffer.data();
    packet.pid = pid;
    packet.payloadStart = 0;
    if (!ReadNextPacket(setup.demuxer, &packet, mode)) break;
    ++r.packets[packet.pid];
    ByteVector& out = r.bytes[packet.pid];
    out.insert(out.end(), buffer.begin() + packet.payloadStart, buffer.begin() + packet.payloadEnd);
    if (packet.dts != -1 || packet.pts != -1) r.timestamps.push_back(packet.pts);
  }
  return r;
}

TEST(PacketCopiesTest, CopiesArePassedOverAndEverythingElseDelivered) {
  // Packets 0, 2, 4, ... are video, 1, 3, 5, ... audio; 0 and 1 start PES.
  const std::vector<Damage> kDamages = {
      {"no damage", {}, {}, {}, {}, 0, 0, 0, 0},
      {"copies right behind", {}, {{4, 4}, {5, 5}, {0, 0}}, {}, {}, 3, 0, 0, 0},
      {"copy behind the other PID's packet", {}, {{5, 4}}, {}, {}, 1, 0, 0, 0},
      {"two copies of one packet", {}, {{6, 6}, {6, 6}}, {}, {}, 2, 0, 0, 0},
      {"copy, then a loss", {8}, {{6, 6}}, {}, {}, 1, 1, 1, 0},
      {"loss, then a copy", {8}, {{10, 10}}, {}, {}, 1, 1, 1, 0},
      {"three lost", {8, 10, 12}, {}, {}, {}, 0, 1, 3, 0},
      {"counter repeated, other content", {}, {}, {{8, -1}}, {}, 0, 1, 0, 1},
      {"counter jump", {}, {}, {{8, 5}}, {}, 0, 1, 5, 0},
      {"counter jump announced", {}, {}, {{8, 5}}, {8}, 0, 0, 0, 0},
  };
  for (int packetSize : {188, 192, 204}) {
    for (const Damage& d : kDamages) {
      SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(packetSize));
      const ByteVector damaged = Build(d, packetSize, true);
      const ByteVector sent = Build(d, packetSize, false);
      CountedEvents events;
      const Reading any = Read(damaged, packetSize, kReadAnyPid, 0, &events);
      const Reading expected = Read(sent, packetSize, kReadAnyPid, 0, nullptr);
      EXPECT_EQ(any.bytes, expected.bytes);
      EXPECT_EQ(any.timestamps, expected.timestamps);
      EXPECT_EQ(events.duplicates, d.duplicates);
      EXPECT_EQ(events.breaks, d.breaks);
      EXPECT_EQ(events.lost, d.lost);
      EXPECT_EQ(events.unknownLoss, d.unknownLoss);
      for (int32_t pid : {kVideoPid, kAudioPid}) {
        SCOPED_TRACE(pid);
        const Reading one = Read(damaged, packetSize, kReadOnePid, pid, nullptr);
        EXPECT_EQ(one.bytes.at(pid), expected.bytes.at(pid));
      }
    }
  }
  // The reference itself holds every byte sent: 3 x 2000 and 3 x 400.
  const Reading clean = Read(Build(kDamages[0], 188, false), 188, kReadAnyPid, 0, nullptr);
  EXPECT_EQ(clean.bytes.at(kVideoPid).size(), 6000u);
  EXPECT_EQ(clean.bytes.at(kAudioPid).size(), 1200u);
}

TEST(PacketCopiesTest, NullPacketsAndPacketsWithoutPayloadAreNoCopies) {
  // Null packets all with counter 0, and an adaptation-only packet between
  // two packets of a PID: its counter does not step, and nothing is lost.
  TsBuilder ts(188);
  ts.Packet({kAudioPid, true, PesBuilder().StreamId(0xC0).Pts(90000).PayloadBytes(100).Build(), -1, true, 0})
      .Packet({kAudioPid, false, {}, 183, false, 0});
  for (int i = 0; i < 3; ++i) ts.Packet({kNullPid, false, {}, -1, true, 0});
  ts.Packet({kAudioPid, false, ByteVector(184, 0x33), -1, true, 1});
  CountedEvents events;
  const Reading r = Read(ts.Bytes(), 188, kReadAnyPid, 0, &events);
  EXPECT_EQ(r.packets.at(kNullPid), 3);
  EXPECT_EQ(r.packets.at(kAudioPid), 2);
  EXPECT_EQ(events.duplicates, 0);
  EXPECT_EQ(events.breaks, 0);
}

}  // namespace
