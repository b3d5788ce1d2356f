// One delivered packet as a line of text or of CSV, shared by `packets` and `seek`.
#pragma once

#include <cstdint>
#include <cstdio>

#include "abi/host_records.h"

struct PacketRow {
  int64_t index = 0;  // packet index in the file, counted from the first packet
  const TsPacket* packet = nullptr;
};

void PrintPacketHeader(FILE* out, bool csv);
void PrintPacketRow(FILE* out, const PacketRow& row, bool csv);

// The packet index of the packet that was just read, from where the read left the file.
int64_t IndexOfPacketJustRead(int64_t position, int64_t startOffset, int32_t packetSize);
