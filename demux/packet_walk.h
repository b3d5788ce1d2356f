// Reading packets forward from a byte offset that keeps to the packets really
// there: where a block does not begin with the sync byte and the next one
// does not either (a recording cut inside a packet and joined to the next),
// the packet grid is found again, so that every position given is that of a
// packet's first byte, whatever packet index it would have had.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "packet/transport_packet.h"

class PacketWalk {
 public:
  // From `position`, which should be a packet's first byte; `end` bounds the
  // bytes read (-1: the end of the file).
  PacketWalk(const IoCallbacks& io, int32_t packetSize, int64_t position, int64_t end = -1)
      : io_(io), packetSize_(packetSize), next_(position), end_(end) {}

  // Reads the next packet. False at the end (of the file or of `end`), or
  // when no packet grid is found again.
  bool Next();
  const uint8_t* Packet() const { return block_; }
  // File offset of the packet that Next() gave.
  int64_t Position() const { return position_; }
  // File offset just after it: where the walk goes on.
  int64_t After() const { return next_; }

 private:
  bool Realign();

  const IoCallbacks& io_;
  int32_t packetSize_;
  int64_t next_;
  int64_t end_;
  int64_t position_ = -1;
  bool positioned_ = false;
  uint8_t block_[kPacketSize204] = {};
};

// A transport packet's PTS and DTS (100 ns, raw), parsed on its own as
// `mediaKind`: -1 for none, as the read path's record would hold them.
struct PacketTimes {
  int64_t pts = -1;
  int64_t dts = -1;
  // The decode time: the DTS, or the PTS where the header carries none.
  int64_t DecodeTime() const { return dts != -1 ? dts : pts; }
};
PacketTimes TimesOfPacket(const uint8_t* packet, int32_t packetSize, int32_t mediaKind);
