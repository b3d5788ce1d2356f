// What the read path knows and keeps of each PID, in one flat table indexed
// by PID: the media kind that MediaKindOfPid gives and, for the PID of a
// stream, its context: the PES header parser that follows the PID's own PES
// sequence (ISO/IEC 13818-1 gives every PID one) and its timestamp track.
// Mode 0 needs the kind and the parser of every packet it delivers and mode 1
// the wanted PID's stream on every call; a walk over the programs, or a map
// lookup, for each would cost more than the rest of the packet. So a packet
// costs one load of its PID's entry.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_records.h"
#include "demux/pes_header_parser.h"
#include "demux/timestamp_track.h"
#include "packet/continuity_counter.h"

constexpr int32_t kPidCount = 0x2000;

// The state of one PID of a stream that lives between reads. Everything in it
// starts again from Reset: after opening, after every seek and at release.
struct PidContext {
  PesHeaderParser pes;
  TimestampTrack track;

  void Reset();
};

// One PID's entry: 8 bytes, so that the whole index stays in the cache and
// a packet costs one load of its PID's entry and one store into it.
struct PidEntry {
  uint8_t mediaKind;  // the kinds are the small codes of the host records
  // What the PID's next continuity_counter should be (StepCounter); it
  // starts again from Reset, as the contexts do.
  CounterExpectation expectedCounter;
  uint16_t context;  // index into PidContextTable::contexts; 0 for no stream
  // The low 32 bits of the packet index where the PID's last packet with
  // payload was read, to find that packet again when the next one repeats
  // its counter.
  uint32_t lastPayloadIndex;

  // Whether FindStreamByPid finds a stream with the PID.
  bool hasStream() const { return context != 0; }
};
static_assert(sizeof(PidEntry) == 8, "one load per packet");

struct PidContextTable {
  PidEntry entries[kPidCount] = {};
  // Context 0 serves the PIDs of no stream, which are never parsed (their
  // kinds are 0 and 1) and so never timestamped; every PID of a stream has a
  // context of its own.
  std::vector<PidContext> contexts;
};

// Fills the table from the description's streams, the first stream with a
// PID deciding, as in FindStreamByPid, and gives every PID of a stream a fresh
// context. Made once for a description, whose streams must not change
// afterwards.
void BuildPidContexts(PidContextTable& table, const MediaFileDesc* description);

// Every PID's context back to the fresh state: idle parsers, no tracks, no
// continuity_counter expected.
void Reset(PidContextTable& table);

inline const PidEntry& EntryOf(const PidContextTable& table, uint16_t pid) {
  return table.entries[pid & (kPidCount - 1)];
}

// The context of `pid` in a built table (context 0 for the PID of no stream).
inline PidContext& ContextOf(PidContextTable& table, uint16_t pid) {
  return table.contexts[EntryOf(table, pid).context];
}
