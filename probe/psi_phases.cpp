// The PAT and PMT phases of the probe.
#include "probe/psi_phases.h"

#include <vector>

#include "demux/resync.h"
#include "packet/transport_packet.h"
#include "probe/psi_discovery.h"

namespace {

// One packet of the packet size; false on a short read. A block without its
// sync byte is resynchronised, or passed over in step when no packet start
// follows it (its PID would be noise).
bool ReadWholePacket(const IoCallbacks& io, uint8_t* packet, int32_t packetSize) {
  for (;;) {
    const int32_t count = io.read(io.handle, packet, packetSize);
    if (count < packetSize) return false;
    if (StayInStep(io, packet, packetSize, count)) return true;
  }
}

bool EveryProgramHasStream(const MediaFileDesc& desc) {
  for (int32_t i = 0; i < desc.programCount; ++i)
    if (desc.programs[i].videoCount == 0 && desc.programs[i].audioCount == 0) return false;
  return true;
}

// The PMT decoders of the phase, detached however the phase ends.
struct PmtDecoders {
  std::vector<PsiDecoder*> decoders;
  std::vector<int32_t> packetCounts;
  ~PmtDecoders() {
    for (PsiDecoder* decoder : decoders) DetachPmtDecoder(decoder);
  }
};

}  // namespace

void RunPatPhase(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize) {
  PsiDecoder* decoder = AttachPatDecoder(&desc);
  int32_t examined = 0;
  while (examined < kPatPacketLimit && ReadWholePacket(io, packet, packetSize)) {
    ++examined;
    if (PacketPid(packet) == kPatPid) PushPacket(decoder, packet);
    if (desc.programCount > 0) break;
  }
  DetachPatDecoder(decoder);
}

void RunPmtPhase(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize) {
  // The handlers append streams only: the programs stay where they are.
  const int32_t programCount = desc.programCount;
  PmtDecoders pmt;
  pmt.decoders.reserve(static_cast<size_t>(programCount));
  pmt.packetCounts.assign(static_cast<size_t>(programCount), 0);
  for (int32_t i = 0; i < programCount; ++i)
    pmt.decoders.push_back(AttachPmtDecoder(&desc, static_cast<uint16_t>(desc.programs[i].programNumber)));

  while (ReadWholePacket(io, packet, packetSize)) {
    const uint32_t pid = PacketPid(packet);
    int32_t index = 0;
    while (index < programCount && desc.programs[index].pmtPid != pid) ++index;
    if (index == programCount) continue;

    PushPmtPacket(pmt.decoders[static_cast<size_t>(index)], packet);
    const int32_t count = ++pmt.packetCounts[static_cast<size_t>(index)];
    // Tested at a program's first PMT packet only, before its own section may
    // be complete when the section spans packets.
    if (count == 1 && EveryProgramHasStream(desc)) break;
    if (count >= kPmtPacketLimit) break;
  }
}
