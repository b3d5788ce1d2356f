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

#include "demux/pes_header_parser.h"
#include "abi/description_queries.h"
#include "abi/host_records.h"

constexpr int32_t kPidCount = 0x2000;

struct PidKindTable {
  const MediaFileDesc* builtFor = nullptr;  // the description the table was made from
  bool built = false;
  // Per PID: the kind (bits 0-5), kPidHasStream and the parser slot (from bit
  // 8 on), or -1: ask the description.
  int32_t entries[kPidCount] = {};
  // Slot 0 serves the PIDs of no stream, which are never parsed; every PID of
  // a stream has a slot of its own.
  std::vector<PesHeaderParser> pesParsers;
};

constexpr int32_t kPidHasStream = 0x40;
constexpr int32_t kPidKindMask = 0x3F;
constexpr int32_t kPidSlotShift = 8;

struct PidFacts {
  int32_t mediaKind;
  bool hasStream;  // FindStreamByPid finds a stream
  int32_t parserSlot;
};

// Fills the table from the description's streams, the first stream with a
// PID deciding, as in FindStreamByPid, and gives every PID its fresh parser.
void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description);

// Every PID's parser back to the fresh, idle state.
void ResetPesParsers(PidKindTable& table);

// The entries for `description`: the table is made on first use for a
// description, which must not change while the table is in use for it.
inline const int32_t* PidEntriesFor(PidKindTable& table, const MediaFileDesc* description) {
  if (!table.built || table.builtFor != description) BuildPidKindTable(table, description);
  return table.entries;
}

// The facts of `pid` from the entries PidEntriesFor gave for `description`.
inline PidFacts PidFactsOf(const int32_t* entries, const MediaFileDesc* description, uint16_t pid) {
  const int32_t entry = entries[pid & (kPidCount - 1)];
  if (entry >= 0) return {entry & kPidKindMask, (entry & kPidHasStream) != 0, entry >> kPidSlotShift};
  const StreamDesc* stream = FindStreamByPid(description, pid);
  return {stream ? stream->mediaKind : MediaKindOfPid(description, pid), stream != nullptr, 0};
}

inline PidFacts LookUpPid(PidKindTable& table, const MediaFileDesc* description, uint16_t pid) {
  return PidFactsOf(PidEntriesFor(table, description), description, pid);
}

// The parser of `pid` in a built table.
inline PesHeaderParser& PesParserOf(PidKindTable& table, const MediaFileDesc* description, uint16_t pid) {
  return table.pesParsers[static_cast<size_t>(LookUpPid(table, description, pid).parserSlot)];
}
