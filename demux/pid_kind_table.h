// What the read path needs to know and keep of a PID, in one table: the media
// kind that MediaKindOfPid gives, whether a stream of the description has the
// PID, and the PES header parser that follows the PID's own PES sequence
// (ISO/IEC 13818-1 gives every PID one). Mode 0 needs the kind and the parser
// of every packet it delivers and mode 1 the wanted PID's stream on every
// call; a walk over the programs, or a map lookup, for each would cost more
// than the rest of the packet.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/description_queries.h"
#include "abi/host_records.h"
#include "demux/pes_header_parser.h"

constexpr int32_t kPidCount = 0x2000;

struct PidKindTable {
  // Per PID: the kind (bits 0-7) and the parser slot (from bit 8 on).
  int32_t entries[kPidCount] = {};
  // Slot 0 serves the PIDs of no stream, which are never parsed; every PID of
  // a stream has a slot of its own.
  std::vector<PesHeaderParser> pesParsers;
};

constexpr int32_t kPidKindMask = 0xFF;  // the kinds are the small codes of the host records
constexpr int32_t kPidSlotShift = 8;

struct PidFacts {
  int32_t mediaKind;
  bool hasStream;  // FindStreamByPid finds a stream
  int32_t parserSlot;
};

// Fills the table from the description's streams, the first stream with a
// PID deciding, as in FindStreamByPid, and gives every PID its fresh parser.
// Made once for a description, whose streams must not change afterwards.
void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description);

// Every PID's parser back to the fresh, idle state.
void ResetPesParsers(PidKindTable& table);

// The facts of `pid` from the entries of a built table.
inline PidFacts PidFactsOf(const int32_t* entries, uint16_t pid) {
  const int32_t entry = entries[pid & (kPidCount - 1)];
  const int32_t slot = entry >> kPidSlotShift;
  return {entry & kPidKindMask, slot != 0, slot};
}

inline PidFacts LookUpPid(const PidKindTable& table, uint16_t pid) { return PidFactsOf(table.entries, pid); }

// The parser of `pid` in a built table.
inline PesHeaderParser& PesParserOf(PidKindTable& table, uint16_t pid) {
  return table.pesParsers[static_cast<size_t>(LookUpPid(table, pid).parserSlot)];
}
