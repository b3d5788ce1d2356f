// The table behind LookUpPid.
#include "demux/pid_kind_table.h"

#include "abi/stream_walk.h"

namespace {

constexpr int32_t kNoStreamYet = -1;

void Take(PidKindTable& table, const StreamDesc& stream, int32_t& nextSlot) {
  if (stream.pid < 0 || stream.pid >= kPidCount) return;  // FindStreamByPid never matches it
  int32_t& entry = table.entries[stream.pid];
  if (entry != kNoStreamYet) return;  // an earlier stream has the PID
  entry = (stream.mediaKind & kPidKindMask) | (nextSlot++ << kPidSlotShift);
}

}  // namespace

void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description) {
  for (int32_t& entry : table.entries) entry = kNoStreamYet;
  int32_t nextSlot = 1;
  if (description)
    ForEachStream(*description, [&table, &nextSlot](const StreamDesc& stream) { Take(table, stream, nextSlot); });
  // The PIDs of no stream: the kind by the PID alone.
  for (int32_t pid = 0; pid < kPidCount; ++pid)
    if (table.entries[pid] == kNoStreamYet) table.entries[pid] = MediaKindOfPid(nullptr, static_cast<uint16_t>(pid));
  table.pesParsers.assign(static_cast<size_t>(nextSlot), PesHeaderParser{});
}

void ResetPesParsers(PidKindTable& table) {
  for (PesHeaderParser& parser : table.pesParsers) ResetPesHeaderParser(parser);
}
