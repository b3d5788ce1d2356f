// The table behind LookUpPid.
#include "demux/pid_kind_table.h"

namespace {

constexpr int8_t kAskDescription = -1;
constexpr int8_t kNoStreamYet = -2;

void Take(PidKindTable& table, const StreamDesc& stream) {
  if (stream.pid < 0 || stream.pid >= kPidCount) return;  // FindStreamByPid never matches it
  int8_t& entry = table.entries[stream.pid];
  if (entry != kNoStreamYet) return;  // an earlier stream has the PID
  const bool fits = stream.mediaKind >= 0 && stream.mediaKind <= kPidKindMask;
  entry = fits ? static_cast<int8_t>(stream.mediaKind | kPidHasStream) : kAskDescription;
}

}  // namespace

void BuildPidKindTable(PidKindTable& table, const MediaFileDesc* description) {
  for (int8_t& entry : table.entries) entry = kNoStreamYet;
  if (description && description->programs) {
    for (int32_t p = 0; p < description->programCount; ++p) {
      const ProgramDesc& program = description->programs[p];
      for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i) Take(table, program.videoStreams[i]);
      for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i) Take(table, program.audioStreams[i]);
    }
  }
  // The PIDs of no stream: the kind by the PID alone.
  for (int32_t pid = 0; pid < kPidCount; ++pid)
    if (table.entries[pid] == kNoStreamYet)
      table.entries[pid] = static_cast<int8_t>(MediaKindOfPid(nullptr, static_cast<uint16_t>(pid)));
  table.builtFor = description;
  table.built = true;
}
