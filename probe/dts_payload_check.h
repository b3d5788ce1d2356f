// DTS streams judged by their first PES payload. stream_type 0x82 outside a
// Blu-ray program is DTS in the files of some muxers but SCTE-27 subtitles in
// ATSC (carried in sections): it is described only when its first PES payload
// begins with a DTS core frame. And a DTS stream whose frames hold no core
// (DTS-HD LBR, "DTS Express": an extension substream alone) plays in no DTS
// decoder. Both are left out of the description after the codec pass.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// Bits of streamFlags while probing. RemoveStreamsLeftOut removes every
// stream left out or still needing its core and clears the pending bit of
// the others, so none of them reaches the host.
constexpr uint32_t kStreamNeedsDtsCore = 1u << 8;  // 0x82 outside Blu-ray, set by the PMT handler
constexpr uint32_t kStreamDtsPending = 1u << 9;    // a DTS stream whose first PES payload is still to come
constexpr uint32_t kStreamLeftOut = 1u << 10;

// Marks every DTS stream of the description as waiting for its first PES payload.
void AwaitFirstDtsPayloads(MediaFileDesc& desc);

// Whether the stream waits for its first PES payload.
inline bool WaitsForDtsPayload(const StreamDesc& stream) { return (stream.streamFlags & kStreamDtsPending) != 0; }

// The packet of the stream (parsed by FillPacketFromPes) has its
// payload_unit_start_indicator set: judges the stream by what the payload
// begins with. A stream left out is refused further packets (probeStatus
// -1). A PES whose header leaves fewer than 4 bytes of payload in the packet
// is not judged; the next one is.
void JudgeDtsPayload(StreamDesc& stream, const TsPacket& packet);

// Whether a 0x82 stream still waits for its first PES payload.
bool AnyStreamNeedsDtsCore(const MediaFileDesc& desc);

// Removes every stream left out or still needing its core, then every
// program left without streams. False when no program remains.
bool RemoveStreamsLeftOut(MediaFileDesc& desc);
