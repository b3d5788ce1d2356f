// The one walk over a description's streams: programs in order, video before
// audio in each. A null programs or stream array holds nothing.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

template <typename Visit>
void ForEachStreamOf(const ProgramDesc& program, Visit&& visit) {
  for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i) visit(program.videoStreams[i]);
  for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i) visit(program.audioStreams[i]);
}

template <typename Visit>
void ForEachStream(const MediaFileDesc& description, Visit&& visit) {
  for (int32_t p = 0; description.programs && p < description.programCount; ++p)
    ForEachStreamOf(description.programs[p], visit);
}

// The first stream of the program that `matches`, or null.
template <typename Match>
StreamDesc* FindStreamOf(const ProgramDesc& program, Match&& matches) {
  for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i)
    if (matches(program.videoStreams[i])) return &program.videoStreams[i];
  for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i)
    if (matches(program.audioStreams[i])) return &program.audioStreams[i];
  return nullptr;
}

// The first stream of the description that `matches`, or null.
template <typename Match>
StreamDesc* FindStream(const MediaFileDesc* description, Match&& matches) {
  if (!description) return nullptr;
  for (int32_t p = 0; description->programs && p < description->programCount; ++p)
    if (StreamDesc* stream = FindStreamOf(description->programs[p], matches)) return stream;
  return nullptr;
}
