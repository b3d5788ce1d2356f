// Removal of streams and programs. The host library allocates the stream
// arrays and auxBlock with malloc, so the ordinary heap release frees them.
#include "probe/program_pruning.h"

#include <cstdlib>
#include <cstring>

void RemoveStream(StreamDesc* streams, int32_t& count, int32_t index) {
  if (!streams || index < 0 || index >= count) return;
  std::memmove(&streams[index], &streams[index + 1], static_cast<size_t>(count - index - 1) * sizeof(StreamDesc));
  --count;
}

void RemoveProgram(MediaFileDesc& desc, int32_t index) {
  if (!desc.programs || index < 0 || index >= desc.programCount) return;
  ProgramDesc& program = desc.programs[index];
  std::free(program.videoStreams);
  std::free(program.audioStreams);
  std::free(program.auxBlock);
  std::memmove(&desc.programs[index], &desc.programs[index + 1],
               static_cast<size_t>(desc.programCount - index - 1) * sizeof(ProgramDesc));
  --desc.programCount;
  // The vacated last place would otherwise still point at the arrays of the
  // program that moved down from it.
  std::memset(&desc.programs[desc.programCount], 0, sizeof(ProgramDesc));
}

bool PruneProgramsWithoutStreams(MediaFileDesc& desc) {
  for (int32_t i = 0; i < desc.programCount;) {
    const ProgramDesc& program = desc.programs[i];
    if (program.videoCount == 0 && program.audioCount == 0)
      RemoveProgram(desc, i);  // the next program moved into place i
    else
      ++i;
  }
  return desc.programCount > 0;
}
