// The table behind EntryOf and ContextOf.
#include "demux/pid_context.h"

#include "abi/description_queries.h"
#include "abi/stream_walk.h"
#include "packet/continuity_counter.h"

void PidContext::Reset() {
  ResetPesHeaderParser(pes);
  track = TimestampTrack{};
}

namespace {

void Take(PidContextTable& table, const StreamDesc& stream, uint16_t& nextContext) {
  if (stream.pid < 0 || stream.pid >= kPidCount) return;  // FindStreamByPid never matches it
  PidEntry& entry = table.entries[stream.pid];
  if (entry.hasStream()) return;  // an earlier stream has the PID
  entry = PidEntry{static_cast<uint8_t>(stream.mediaKind), kNothingExpected, nextContext++, 0};
}

}  // namespace

void BuildPidContexts(PidContextTable& table, const MediaFileDesc* description) {
  // The PIDs of no stream: the kind by the PID alone.
  for (int32_t pid = 0; pid < kPidCount; ++pid)
    table.entries[pid] =
        PidEntry{static_cast<uint8_t>(MediaKindOfPid(nullptr, static_cast<uint16_t>(pid))), kNothingExpected, 0, 0};
  uint16_t nextContext = 1;
  if (description)
    ForEachStream(*description, [&table, &nextContext](const StreamDesc& stream) { Take(table, stream, nextContext); });
  table.contexts.assign(nextContext, PidContext{});
}

void Reset(PidContextTable& table) {
  for (PidContext& context : table.contexts) context.Reset();
  for (PidEntry& entry : table.entries) entry.expectedCounter = kNothingExpected;
}
