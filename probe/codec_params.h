// The codec parameter pass: the first packets of every stream go to the
// host's decoder manager until the description is settled.
#pragma once

#include <cstdint>
#include <map>

#include "abi/host_libraries.h"

// The decoder manager's state records, one per PID, for the whole probe.
using ProbeStateMap = std::map<uint32_t, ProbeStateRecord>;

// `packet` is the probe's packet buffer (at least packetSize bytes).
void ProbeCodecParams(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize,
                      int64_t startOffset, ProbeStateMap& states);

// The two probing operations of the decoder manager. The pass above calls the
// host's; tests hand in their own to see every call.
struct DecoderManagerCalls {
  int32_t(TS_CALL* probeVideo)(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state, void* videoParams,
                               int32_t* bitRate, int32_t reserved);
  int32_t(TS_CALL* probeAudio)(uint32_t codecCode, TsPacket* packet, ProbeStateRecord* state, void* audioParams,
                               int32_t* bitRate, int32_t reserved);
};

void ProbeCodecParams(const DecoderManagerCalls& manager, MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet,
                      int32_t packetSize, int64_t startOffset, ProbeStateMap& states);
