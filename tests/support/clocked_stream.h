// A video and an audio PID written the way broadcast multiplexers write them,
// for the timestamp tests of the read path: 25 frames a second, with or
// without B-frames (I P B B, the B-frames and every frame of video without
// them carrying a PTS alone), audio frames of 32 ms, PES in decode order, the
// clock anywhere in 0 .. 2^33, splices, and single damaged timestamps.
// Also the reading of such a file in mode 0 or mode 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "demux/read_path.h"
#include "demux/seek.h"
#include "tests/support/demuxer_setup.h"
#include "tests/support/memory_io.h"
#include "tests/support/ts_builder.h"

namespace clocked {

constexpr uint16_t kVideoPid = 0x101, kAudioPid = 0x102;
constexpr uint64_t kClock = uint64_t{1} << 33;
constexpr uint64_t kFrameTicks = 3600;          // 40 ms
constexpr uint64_t kAudioTicks = 2880;          // 32 ms
constexpr uint64_t kBit30 = uint64_t{1} << 30;  // about 3.3 h

struct Splice {
  uint64_t atTicks;  // stream time from which the clock jumps
  int64_t jumpTicks;
};

struct Damage {
  uint16_t pid;
  int pes;            // which PES of the PID, counted from 0
  uint64_t xorTicks;  // bits flipped in its PTS and DTS
};

struct StreamShape {
  bool bFrames = false;
  bool audio = true;
  uint64_t startTicks = 900000;  // the clock at stream time 0, any 33-bit value
  int frames = 150;
  int videoBytes = 700;  // payload of each video PES
  int audioBytes = 300;  // and of each audio PES
  std::vector<Splice> splices = {};
  std::vector<Damage> damages = {};
};

// One PES as written: its PID and, in the clock of the file, its timestamps.
struct WrittenPes {
  uint16_t pid;
  uint64_t streamPts, streamDts;  // in stream time, before splices and damage
  bool hasDts;
};

// The 33-bit clock of a stream time; a PES takes the splices that its decode
// time has passed, as a splice cuts between frames.
inline uint64_t OnClock(const StreamShape& shape, uint64_t streamTicks, uint64_t decodeTicks) {
  int64_t ticks = static_cast<int64_t>(shape.startTicks + streamTicks);
  for (const Splice& s : shape.splices)
    if (decodeTicks >= s.atTicks) ticks += s.jumpTicks;
  return static_cast<uint64_t>(((ticks % static_cast<int64_t>(kClock)) + static_cast<int64_t>(kClock)) %
                               static_cast<int64_t>(kClock));
}

// The PES of both PIDs in the order written: by decode time.
inline std::vector<WrittenPes> Timeline(const StreamShape& shape) {
  std::vector<WrittenPes> video, audio, all;
  for (int k = 0; k < shape.frames; ++k) {
    // Decode order I0 P3 B1 B2 P6 B4 B5 ...; every PTS one frame behind its display.
    int display = k;
    if (shape.bFrames && k > 0) {
      const int group = (k - 1) / 3, place = (k - 1) % 3;
      display = place == 0 ? 3 * group + 3 : 3 * group + place;
    }
    const uint64_t dts = (shape.bFrames ? k : k + 1) * kFrameTicks;
    const uint64_t pts = (display + 1) * kFrameTicks;
    video.push_back({kVideoPid, pts, dts, shape.bFrames && pts != dts});
  }
  const uint64_t end = (shape.frames + 1) * kFrameTicks;
  for (uint64_t t = kAudioTicks; shape.audio && t < end; t += kAudioTicks) audio.push_back({kAudioPid, t, t, false});
  size_t v = 0, a = 0;
  while (v < video.size() || a < audio.size()) {
    if (a == audio.size() || (v < video.size() && video[v].streamDts <= audio[a].streamDts))
      all.push_back(video[v++]);
    else
      all.push_back(audio[a++]);
  }
  return all;
}

// With `withTables`, a PAT and a PMT (H.264 and MPEG audio) come first.
inline ByteVector BuildStream(const StreamShape& shape, int packetSize = 188, bool withTables = false) {
  TsBuilder ts(packetSize);
  if (withTables) ts.Pat({{1, 0x100}}).Pmt(0x100, 1, kVideoPid, {{0x1B, kVideoPid}, {0x03, kAudioPid}});
  int count[2] = {0, 0};
  for (const WrittenPes& pes : Timeline(shape)) {
    const int which = pes.pid == kVideoPid ? 0 : 1;
    uint64_t pts = OnClock(shape, pes.streamPts, pes.streamDts), dts = OnClock(shape, pes.streamDts, pes.streamDts);
    for (const Damage& d : shape.damages)
      if (d.pid == pes.pid && d.pes == count[which]) {
        pts ^= d.xorTicks;
        dts ^= d.xorTicks;
      }
    ++count[which];
    PesBuilder builder;
    builder.StreamId(which == 0 ? 0xE0 : 0xC0).Pts(pts).PayloadBytes(which == 0 ? shape.videoBytes : shape.audioBytes);
    if (pes.hasDts) builder.Dts(dts);
    ts.Pes(pes.pid, builder);
  }
  return ts.Bytes();
}

struct Delivered {
  int64_t index;  // packet index in the file
  int32_t pid;
  int64_t pts, dts;
};

// Every timestamped packet that the read path delivers, in mode 0 (pid < 0)
// or in mode 1 for `pid`; from packet `seekIndex` on, sought by packet index.
inline std::vector<Delivered> ReadTimestamps(const ByteVector& bytes, int32_t pid = -1, int packetSize = 188,
                                             int64_t seekIndex = 0) {
  MemoryIo io(bytes);
  const std::vector<ProgramLayout> programs = {{1, 0x100, {{kMediaVideo, kVideoPid}, {kMediaAudio, kAudioPid}}}};
  DemuxerSetup setup(io, packetSize, packetSize == 192 ? 4 : 0, programs);
  if (seekIndex > 0) SeekStream(setup.demuxer, seekIndex, kSeekByPacketIndex, 0);
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  std::vector<Delivered> delivered;
  TsPacket packet{};
  packet.data = buffer.data();
  for (;;) {
    packet.pid = pid;
    if (!ReadNextPacket(setup.demuxer, &packet, pid < 0 ? kReadAnyPid : kReadOnePid)) break;
    if (packet.pts != -1 || packet.dts != -1)
      delivered.push_back({setup.demuxer.packetCounter - 1, packet.pid, packet.pts, packet.dts});
  }
  return delivered;
}

// The packet index of the `n`-th PES (from 0) of `pid` in 188-byte packets.
inline int64_t PesStart(const ByteVector& bytes, uint16_t pid, int n) {
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const uint16_t found = static_cast<uint16_t>(((bytes[at + 1] & 0x1F) << 8) | bytes[at + 2]);
    if (found == pid && (bytes[at + 1] & 0x40) && n-- == 0) return static_cast<int64_t>(at / 188);
  }
  return -1;
}

// The decode time of a delivered packet: its DTS, or its PTS where it has none.
inline int64_t DecodeTime(const Delivered& d) { return d.dts != -1 ? d.dts : d.pts; }

}  // namespace clocked

namespace clocked {

// Where each delivered packet of a mode-0 reading should lie had the clock
// run on from its start without wrap or splice: its PES's stream time on the
// first packet's clock (the low 32 bits of the start), in 100 ns. Returns the
// largest distance of a delivered decode time (and PTS) from it, per PID.
struct InStep {
  int64_t video = 0, audio = 0;
};

inline int64_t Units(uint64_t ticks) { return static_cast<int64_t>(ticks * 1000 / 9); }

inline int64_t Distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

inline InStep MeasureAgainstContinuousClock(const StreamShape& shape, const std::vector<Delivered>& delivered,
                                            int64_t* largestPtsDtsGap) {
  const std::vector<WrittenPes> timeline = Timeline(shape);
  const uint64_t origin = shape.startTicks % (uint64_t{1} << 32);
  InStep worst;
  *largestPtsDtsGap = 0;
  for (size_t i = 0; i < delivered.size() && i < timeline.size(); ++i) {
    const Delivered& d = delivered[i];
    const WrittenPes& pes = timeline[i];
    int64_t off = Distance(d.pts, Units(origin + pes.streamPts));
    if (d.dts != -1) {
      off = std::max(off, Distance(d.dts, Units(origin + pes.streamDts)));
      *largestPtsDtsGap = std::max(*largestPtsDtsGap, Distance(d.pts, d.dts));
    }
    int64_t& of = d.pid == kVideoPid ? worst.video : worst.audio;
    of = std::max(of, off);
  }
  return worst;
}

}  // namespace clocked
