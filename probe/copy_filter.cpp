// The copy filter of the probe's passes.
#include "probe/copy_filter.h"

#include "demux/packet_copies.h"
#include "demux/pid_context.h"
#include "packet/continuity_counter.h"

CopyFilter::CopyFilter() : counters_(kPidCount, kNothingExpected), lastPayload_(kPidCount, 0) {}

bool CopyFilter::IsCopy(const IoCallbacks& io, const uint8_t* packet, int64_t position) {
  const uint16_t pid = PacketPid(packet);
  const CounterStep step = StepCounter(counters_[pid], packet, pid);
  // A packet without payload leaves the stored position alone, so a later copy is still compared
  // with the last payload packet.
  if (step == CounterStep::kNoPayload) return false;
  // A repeated counter is not enough: with different bytes the packet counts as new and its
  // position is stored.
  if (step == CounterStep::kRepeat && SamePacketAt(io, lastPayload_[pid], packet)) return true;
  lastPayload_[pid] = position;
  return false;
}
