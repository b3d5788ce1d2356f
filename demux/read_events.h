// What the read path meets on its way through a recording whose transport was
// not perfect, told to whoever watches it: a demuxer of the host has nobody
// watching (the host's interface carries none of it), a health check of the
// file does. Each call comes while the read path handles the packet just
// read, before it is delivered; the file then stands right after that packet.
#pragma once

#include <cstdint>

#include "demux/timestamp_track.h"

class ReadEvents {
 public:
  virtual ~ReadEvents() = default;
  // Every block read whole, of any PID, before anything else looks at it:
  // the transport packet's 188 bytes. Only from a read path built to tell
  // it (BlockWatch::kOn).
  virtual void PacketRead(const uint8_t* packet) = 0;
  // A copy of the PID's previous packet, passed over.
  virtual void DuplicateDropped(uint16_t pid) = 0;
  // The PID's continuity_counter skips; `lost` packets as far as the counter
  // tells, -1 when it repeats with other content and tells nothing.
  virtual void ContinuityBroken(uint16_t pid, int32_t lost) = 0;
  // A block without the sync byte: `skipped` bytes from its start to the
  // packet found, or -1 when none was found and the reading ends.
  virtual void SyncLost(int32_t skipped) = 0;
  // The PID's timestamps wrapped or jumped: never kInStep.
  virtual void TimestampJumped(uint16_t pid, TimestampStep kind) = 0;
};
