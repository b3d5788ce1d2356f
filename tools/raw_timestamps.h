// One PID's timestamps as they stand in the file, without the read path's
// correction: the file read block by block as the plug-in's reader reads it
// (so that every packet has the index the plug-in gives it, past a lost sync
// byte too), each packet of the PID through the plug-in's own PES parser.
#pragma once

#include <cstdint>

#include "abi/host_records.h"
#include "demux/pes_header_parser.h"
#include "packet/transport_packet.h"

class RawTimestampScan {
 public:
  // Reads `io` from `startOffset` on, for the packets of `pid`, parsed as
  // `mediaKind`.
  RawTimestampScan(const IoCallbacks& io, int32_t packetSize, int64_t startOffset, int32_t pid, int32_t mediaKind);

  // Reads one block. False at the end of the file, or where the packet grid
  // is lost for good (as the plug-in's reader stops there too).
  bool Step();
  // After a Step that met a timestamped packet of the PID: its index and its
  // timestamp (the DTS, or the PTS without one, 100 ns); else -1.
  int64_t Index() const { return index_; }
  int64_t Timestamp() const { return timestamp_; }
  int64_t Position() const { return position_; }

 private:
  bool Resynchronise();

  const IoCallbacks io_;
  int32_t packetSize_;
  int32_t pid_;
  int32_t mediaKind_;
  int64_t position_;
  int64_t counter_ = 0;
  int64_t index_ = -1;
  int64_t timestamp_ = -1;
  uint8_t block_[kPacketSize204] = {};
  PesHeaderParser parser_;
};
