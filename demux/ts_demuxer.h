// One open file: the packet geometry the probe found, the demuxer's own copy of
// the host's IoCallbacks, the description, the read position in packets and
// the reading state that lives between calls.
#pragma once

#include <cstdint>
#include <map>

#include "abi/host_records.h"
#include "demux/pid_kind_table.h"
#include "demux/timestamp_track.h"

struct TsDemuxer {
  int32_t packetSize = 0;     // 188, 192 or 204
  int32_t startOffset = 0;    // byte offset of packet index 0
  int64_t packetCounter = 0;  // index of the next packet to be read
  int32_t seekAllowed = 1;    // 0 when a stream's duration came from the file
  // Bytes of the last 192- or 204-byte unit read that followed its transport
  // packet but were not in the file yet (a recording that grows): read
  // before the next packet.
  int32_t framingOwed = 0;
  IoCallbacks* io = nullptr;  // own heap copy, set by a successful Open
  MediaFileDesc* description = nullptr;
  // Made from the description when the demuxer takes it; holds every PID's
  // PES header parser.
  PidKindTable pidKinds;
  std::map<uint32_t, TimestampTrack> timestampTracks;
};

// The description becomes the demuxer's, and the PID table is made from it.
void TakeDescription(TsDemuxer& demuxer, MediaFileDesc* description);

// Gives back the I/O copy and the description and forgets the read position;
// the timestamp tracks stay.
void DropHoldings(TsDemuxer& demuxer);

// Gives back the I/O copy, the description and the timestamp tracks.
void Release(TsDemuxer& demuxer);
