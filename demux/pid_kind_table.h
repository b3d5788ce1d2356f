// The media kind of every PID in one table, as MediaKindOfPid gives it: the
// read path needs the kind of every packet it delivers in mode 0, and a walk
// over the programs for each would cost more than the rest of the packet.
#pragma once

#include <cstdint>

#include "plugin/description_queries.h"
#include "plugin/host_records.h"

constexpr int32_t kPidCount = 0x2000;

struct PidKindTable {
  const MediaFileDesc* builtFor = nullptr;  // the description the table was made from
  bool built = false;
  int8_t kinds[kPidCount] = {};  // a kind, or -1: ask the description
};

// Fills the table from the description's streams, the first stream with a
// PID deciding, as in FindStreamByPid.
void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description);

// The kind of `pid`; the table is made on first use for a description. The
// description must not change while the table is in use for it.
inline int32_t LookUpMediaKind(PidKindTable& table, const MediaFileDesc* description, uint16_t pid) {
  if (!table.built || table.builtFor != description) BuildPidKindTable(table, description);
  const int8_t kind = table.kinds[pid & (kPidCount - 1)];
  return kind >= 0 ? kind : MediaKindOfPid(description, pid);
}
