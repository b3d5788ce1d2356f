// Bit rates of programs and file, the pruning of streams without a usable
// duration, and the file duration, inherited durations and relative starts.
#include "probe/durations.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "abi/stream_walk.h"
#include "probe/program_pruning.h"

namespace {

constexpr double kShortestDuration = 0.001;  // seconds; anything shorter is no duration
constexpr uint32_t kDurationFromFile = 3;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool WithoutDuration(const StreamDesc& stream) {
  return stream.duration > -kShortestDuration && stream.duration < kShortestDuration;
}

void RemoveStreamsWithoutDuration(StreamDesc* streams, int32_t& count) {
  for (int32_t i = 0; i < count;) {
    if (WithoutDuration(streams[i]))
      RemoveStream(streams, count, i);
    else
      ++i;
  }
}

}  // namespace

void ComputeBitRates(MediaFileDesc& desc) {
  desc.bitRate = 0;
  for (int32_t p = 0; p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    // Summed wide: rates that the decoder manager reports beyond reason
    // saturate instead of wrapping round to a negative rate.
    int64_t sum = 0;
    ForEachStreamOf(program, [&sum](const StreamDesc& stream) { sum += stream.bitRate; });
    program.bitRate = ClampToInt32(sum);
    if (program.bitRate > desc.bitRate) desc.bitRate = program.bitRate;
  }
}

bool PruneStreamsWithoutDuration(MediaFileDesc& desc) {
  for (int32_t p = 0; p < desc.programCount;) {
    ProgramDesc& program = desc.programs[p];
    RemoveStreamsWithoutDuration(program.videoStreams, program.videoCount);
    RemoveStreamsWithoutDuration(program.audioStreams, program.audioCount);
    if (program.videoCount == 0 && program.audioCount == 0)
      RemoveProgram(desc, p);
    else
      ++p;
  }
  return desc.programCount > 0;
}

void SettleDurationsAndStarts(MediaFileDesc& desc) {
  desc.duration = 0.0;
  for (int32_t p = 0; p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    program.duration = 0.0;
    ForEachStreamOf(program, [&program](const StreamDesc& stream) {
      if (stream.duration > program.duration) program.duration = stream.duration;
    });
    if (program.duration > desc.duration) desc.duration = program.duration;
  }

  for (int32_t p = 0; p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    int64_t earliest = std::numeric_limits<int64_t>::max();
    // A stream with a first timestamp but no span plays, as far as anyone
    // can tell, as long as the file; its flags say so and forbid seeking.
    ForEachStreamOf(program, [&desc, &earliest](StreamDesc& stream) {
      if (stream.duration < 0.0) {
        stream.streamFlags = kDurationFromFile;
        stream.duration = desc.duration;
      }
      earliest = std::min(earliest, stream.startTime);
    });
    if (program.audioCount >= 1) program.firstAudioPid = program.audioStreams[0].pid;
    ForEachStreamOf(program, [earliest](StreamDesc& stream) {
      int64_t relative = 0;
      if (__builtin_sub_overflow(stream.startTime, earliest, &relative)) relative = 0;
      stream.relativeStart = relative;
    });
  }
}
