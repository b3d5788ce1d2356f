// What the read path needs to know of a PID, in one table: the media kind that
// MediaKindOfPid gives, and whether a stream of the description has the PID.
// Mode 0 needs the kind of every packet it delivers and mode 1 the wanted
// PID's stream on every call; a walk over the programs for each would cost
// more than the rest of the packet.
#pragma once

#include <cstdint>

#include "plugin/description_queries.h"
#include "plugin/host_records.h"

constexpr int32_t kPidCount = 0x2000;

struct PidKindTable {
  const MediaFileDesc* builtFor = nullptr;  // the description the table was made from
  bool built = false;
  // Per PID: the kind (bits 0-5) and kPidHasStream, or -1: ask the description.
  int8_t entries[kPidCount] = {};
};

constexpr int8_t kPidHasStream = 0x40;
constexpr int8_t kPidKindMask = 0x3F;

struct PidFacts {
  int32_t mediaKind;
  bool hasStream;  // FindStreamByPid finds a stream
};

// Fills the table from the description's streams, the first stream with a
// PID deciding, as in FindStreamByPid.
void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description);

// The entries for `description`: the table is made on first use for a
// description, which must not change while the table is in use for it.
inline const int8_t* PidEntriesFor(PidKindTable& table, const MediaFileDesc* description) {
  if (!table.built || table.builtFor != description) BuildPidKindTable(table, description);
  return table.entries;
}

// The facts of `pid` from the entries PidEntriesFor gave for `description`.
inline PidFacts PidFactsOf(const int8_t* entries, const MediaFileDesc* description, uint16_t pid) {
  const int8_t entry = entries[pid & (kPidCount - 1)];
  if (entry >= 0) return {entry & kPidKindMask, (entry & kPidHasStream) != 0};
  const StreamDesc* stream = FindStreamByPid(description, pid);
  return {stream ? stream->mediaKind : MediaKindOfPid(description, pid), stream != nullptr};
}

inline PidFacts LookUpPid(PidKindTable& table, const MediaFileDesc* description, uint16_t pid) {
  return PidFactsOf(PidEntriesFor(table, description), description, pid);
}
