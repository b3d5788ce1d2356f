// What the program map tables of a file list, entry by entry: read with the
// probe's own decoders and signalling rule, but filling no description and
// printing nothing. For a host that shows which streams of a file its
// description leaves out, and why.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_records.h"

struct ListedStream {
  uint16_t programNumber;
  uint16_t pid;
  uint8_t streamType;  // as the PMT gives it
  // Of the stream-type table row that describes the stream, descriptor
  // signals applied: 2 video, 3 audio, 0 neither or no row at all.
  int32_t mediaKind;
  // The PAT gives the stream's program the PMT PID of a program before it.
  bool pmtPidOfEarlierProgram;
};

constexpr int32_t kListingPacketLimit = 300000;

// Reads packets of `packetSize` bytes from `startOffset` (a sync byte): the
// first PAT that lists a program, then the first PMT of each of its
// programs, until every program's PMT has come, a read comes short or
// kListingPacketLimit packets were read. Programs in PAT order, each one's
// streams in PMT order; a program whose PMT did not come lists nothing.
std::vector<ListedStream> ListPmtStreams(const IoCallbacks& io, int64_t startOffset, int32_t packetSize);
