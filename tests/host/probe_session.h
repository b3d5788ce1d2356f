// Drives the decoder manager as the probe does: an elementary stream cut into
// transport packets (a 4-byte header, a stand-in PES header in the packet that
// starts a PES, then payload), each handed over with the stream's state record,
// and a closing call at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "abi/host_libraries.h"
#include "host/decoder_manager.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(TS_SOURCE_DIR) + "/tests/data/codecs/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One transport packet as the probe hands it over.
struct PacketBuffer {
  uint8_t data[188];
  TsPacket packet;
};

// Cuts `es` into the packets of PES packets. A PES starts at every offset in
// `pesStarts` (the first must be 0), with the timestamp of the same index
// (-1: none; given as the DTS, or the PTS when `ptsOnly`). The first packet of
// a PES holds a 14-byte stand-in PES header; `firstPayload` > 0 cuts the very
// first packet's payload to that many bytes.
inline std::vector<PacketBuffer> Packetize(const Bytes& es, std::vector<size_t> pesStarts = {0},
                                           std::vector<int64_t> timestamps = {}, bool ptsOnly = false,
                                           size_t firstPayload = 0) {
  std::vector<PacketBuffer> out;
  pesStarts.push_back(es.size());
  for (size_t p = 0; p + 1 < pesStarts.size(); ++p) {
    size_t offset = pesStarts[p];
    size_t end = pesStarts[p + 1];
    bool first = true;
    while (offset < end || (first && offset == end)) {
      PacketBuffer b;
      std::memset(b.data, 0xEE, sizeof b.data);
      std::memset(&b.packet, 0, sizeof b.packet);
      b.data[0] = 0x47;
      b.data[1] = first ? 0x40 : 0x00;
      b.packet.pts = -1;
      b.packet.dts = -1;
      int32_t start = first ? 4 + 14 : 4;
      size_t room = static_cast<size_t>(188 - start);
      if (out.empty() && firstPayload > 0) room = firstPayload;
      size_t n = end - offset < room ? end - offset : room;
      std::memcpy(b.data + start, es.data() + offset, n);
      b.packet.payloadStart = start;
      b.packet.payloadEnd = start + static_cast<int32_t>(n);
      if (first && p < timestamps.size() && timestamps[p] >= 0) {
        b.packet.pts = timestamps[p];
        if (!ptsOnly) b.packet.dts = timestamps[p];
      }
      out.push_back(b);
      offset += n;
      first = false;
    }
  }
  for (PacketBuffer& b : out) b.packet.data = b.data;
  return out;
}

// A stream record and the state record the plug-in keeps for its PID.
struct ProbeSession {
  // A video record is seeded with the stream's code; an audio record is made on
  // first use and holds 0, as the plug-in does.
  ProbeSession(uint32_t code, bool video, bool withState) : code(code), video(video), withState(withState) {
    state.codecCode = video ? code : 0;
    std::memset(&desc, 0, sizeof desc);
    // Fields that belong to the plug-in or the library, with marks that must survive.
    desc.frameCount = 0x5A5A5A5A;
    desc.streamFlags = 0xA5A5A5A5;
    desc.audioDuration = -7.25;
    desc.startTime = 0x1122334455667788;
    desc.relativeStart = -99;
    std::memset(desc.audioParamsMore, 0x77, sizeof desc.audioParamsMore);
  }
  ~ProbeSession() { Close(); }

  int32_t Feed(PacketBuffer& b) {
    b.packet.data = b.data;
    state.command = kProbeCommandProbe;
    ProbeStateRecord* record = withState ? &state : nullptr;
    ++calls;
    return video ? ProbeVideoParams(code, &b.packet, record, desc.videoParams, &desc.bitRate, 0)
                 : ProbeAudioParams(code, &b.packet, record, desc.audioParams, &desc.bitRate, 0);
  }
  // As the probe does: packets go on until the stream's parameters are known.
  bool FeedUntilKnown(std::vector<PacketBuffer>& packets) {
    for (PacketBuffer& b : packets) {
      if (Known()) break;
      if (Feed(b) == kProbeRefused) return false;
    }
    return Known();
  }
  bool Known() const {
    return video ? desc.videoParams[0] != 0 && desc.videoParams[1] != 0 && desc.frameRate != 0.0
                 : desc.audioParams[0] != 0 && desc.audioParams[1] != 0 && desc.audioParams[2] != 0;
  }
  void Close() {
    if (!withState || closed) return;
    closed = true;
    state.command = kProbeCommandClose;
    // The plug-in closes a record with the video operation for the video state
    // codes and with the audio operation for every other code.
    if (video) {
      ProbeVideoParams(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
    } else {
      ProbeAudioParams(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
    }
  }
  void ExpectMarksKept() const {
    EXPECT_EQ(desc.frameCount, 0x5A5A5A5A);
    EXPECT_EQ(desc.streamFlags, 0xA5A5A5A5u);
    EXPECT_EQ(desc.audioDuration, -7.25);
    EXPECT_EQ(desc.startTime, 0x1122334455667788);
    EXPECT_EQ(desc.relativeStart, -99);
    for (uint8_t b : desc.audioParamsMore) EXPECT_EQ(b, 0x77);
    const uint8_t* other = reinterpret_cast<const uint8_t*>(video ? desc.audioParams : desc.videoParams);
    size_t otherSize = video ? kAudioBlockEnd : kVideoBlockEnd;
    for (size_t i = 0; i < otherSize; ++i) {
      if (!video && i >= 16 && i < 20) continue;  // frameCount, checked above
      EXPECT_EQ(other[i], 0) << "byte " << i << " of the other block";
    }
  }

  uint16_t U16(size_t offset) const {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(desc.videoParams) + offset, 2);
    return v;
  }
  uint32_t VideoWord(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(desc.videoParams) + offset, 4);
    return v;
  }
  uint32_t AudioWord(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(desc.audioParams) + offset, 4);
    return v;
  }

  uint32_t code;
  bool video;
  bool withState;
  bool closed = false;
  int calls = 0;
  ProbeStateRecord state{0, 0, 0};
  StreamDesc desc;
};
