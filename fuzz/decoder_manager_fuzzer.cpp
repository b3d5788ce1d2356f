// The stand-in decoder manager over arbitrary elementary-stream bytes: every
// codec code, with and without a state record, the bytes cut into transport
// packets (the first one short, so headers straddle packets) and PES packets
// with timestamps. Broken promises: a write outside the manager's fields of the
// StreamDesc, a context left behind by the closing call, an implausible value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "abi/host_libraries.h"
#include "fuzz/fuzz_entry.h"

namespace {

constexpr const char* kVideoCodes[] = {"MP1V", "MP2V", "MP4V", "T264", "H264", "TVC1", "VC1 "};
constexpr const char* kAudioCodes[] = {"MP1A", "MP2A", "TAAC", "AC3 ", "DTS "};

uint32_t Code(const char* text) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// One pass of the stream through the manager as one stream of the probe.
std::string Drive(const uint8_t* es, size_t size, uint32_t code, bool video, bool withState) {
  StreamDesc desc;
  std::memset(&desc, 0xA5, sizeof desc);
  std::memset(desc.videoParams, 0, 8);
  desc.frameRate = 0.0;
  std::memset(desc.audioParams, 0, sizeof desc.audioParams);
  desc.bitRate = 0;
  StreamDesc before = desc;
  ProbeStateRecord state{0, 0, video ? code : 0};
  uint8_t packet[188];
  size_t offset = 0;
  int index = 0;
  while (offset < size) {
    // A PES starts every 1500 bytes and at the beginning.
    bool pesStart = offset % 1500 < 184 || offset == 0;
    size_t room = index == 0 ? 1 + size % 183 : (pesStart ? 170 : 184);
    size_t n = size - offset < room ? size - offset : room;
    std::memset(packet, 0xFF, sizeof packet);
    packet[0] = 0x47;
    packet[1] = pesStart ? 0x40 : 0x00;
    int32_t start = 188 - static_cast<int32_t>(n);
    std::memcpy(packet + start, es + offset, n);
    TsPacket record{};
    record.data = packet;
    record.payloadStart = start;
    record.payloadEnd = 188;
    record.pts = pesStart ? static_cast<int64_t>(offset) * 400 : -1;
    record.dts = -1;
    state.command = kProbeCommandProbe;
    ProbeStateRecord* passed = withState ? &state : nullptr;
    if (video) {
      ProbeVideoParams(code, &record, passed, desc.videoParams, &desc.bitRate, 0);
    } else {
      ProbeAudioParams(code, &record, passed, desc.audioParams, &desc.bitRate, 0);
    }
    offset += n;
    ++index;
  }
  state.command = kProbeCommandClose;
  if (video) {
    ProbeVideoParams(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
  } else {
    ProbeAudioParams(state.codecCode, nullptr, &state, nullptr, nullptr, 0);
  }
  if (state.managerWord != 0) return "context left after the closing call";
  // Everything outside the manager's fields must be as it was.
  const uint8_t* now = reinterpret_cast<const uint8_t*>(&desc);
  const uint8_t* was = reinterpret_cast<const uint8_t*>(&before);
  for (size_t i = 0; i < sizeof desc; ++i) {
    bool managers = i >= 408 && i < 412;                                                // bitRate
    if (video) managers = managers || (i >= 416 && i < 452 && !(i >= 432 && i < 436));  // video block
    if (!video) managers = managers || (i >= 456 && i < 472);                           // audio block
    if (!managers && now[i] != was[i]) return "byte " + std::to_string(i) + " of the StreamDesc written";
  }
  if (video && desc.frameRate != 0.0 && !(desc.frameRate > 0.0 && desc.frameRate <= 1000.0))
    return "frame rate out of range";
  if (desc.bitRate < 0) return "negative bit rate";
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* code : kVideoCodes) {
    for (bool withState : {true, false}) AbortOnProblem(Drive(data, size, Code(code), true, withState));
  }
  for (const char* code : kAudioCodes) {
    for (bool withState : {true, false}) AbortOnProblem(Drive(data, size, Code(code), false, withState));
  }
  return 0;
}
