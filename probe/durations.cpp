// Bit rates of programs and file, the pruning of streams without a usable
// duration, and the file duration, inherited durations and relative starts.
#include "probe/durations.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "abi/stream_walk.h"
#include "probe/packet_timestamp.h"
#include "probe/program_pruning.h"

namespace {

constexpr double kShortestDuration = 0.001;  // seconds; anything shorter is no duration
constexpr uint32_t kDurationFromFile = 3;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A stream with a first timestamp but no span keeps it: it inherits the
// file's duration.
bool WithoutDuration(const StreamTiming& timing) {
  return !timing.hasFirst || (timing.hasSpan && timing.span < kShortestDuration);
}

// `next` is the index in `timings` of streams[0]; it moves past the streams kept.
void RemoveStreamsWithoutDuration(StreamDesc* streams, int32_t& count, std::vector<StreamTiming>& timings,
                                  size_t& next) {
  for (int32_t i = 0; streams && i < count && next < timings.size();) {
    if (WithoutDuration(timings[next])) {
      RemoveStream(streams, count, i);
      timings.erase(timings.begin() + static_cast<std::ptrdiff_t>(next));
    } else {
      ++i;
      ++next;
    }
  }
}

// trunc(value + 0.5), or 0 when that does not fit an int32.
int32_t RoundToInt32OrZero(double value) {
  const double rounded = value + 0.5;
  if (!(rounded > -2147483649.0 && rounded < 2147483648.0)) return 0;
  return static_cast<int32_t>(rounded);
}

// The start time and the span of a stream, as its timing settled them.
void WriteTiming(StreamDesc& stream, const StreamTiming& timing) {
  if (timing.hasFirst && stream.startTime == -1) stream.startTime = TicksToStartTime(timing.firstTicks);
  if (!timing.hasSpan) return;
  stream.duration = timing.span;
  if (stream.mediaKind == kMediaVideo)
    stream.frameCount = RoundToInt32OrZero(timing.span * stream.frameRate);
  else
    stream.audioDuration = timing.span;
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

bool PruneStreamsWithoutDuration(MediaFileDesc& desc, StreamTimings& timings) {
  std::vector<StreamTiming>& inOrder = timings.InStreamOrder();
  size_t next = 0;
  for (int32_t p = 0; p < desc.programCount;) {
    ProgramDesc& program = desc.programs[p];
    RemoveStreamsWithoutDuration(program.videoStreams, program.videoCount, inOrder, next);
    RemoveStreamsWithoutDuration(program.audioStreams, program.audioCount, inOrder, next);
    if (program.videoCount == 0 && program.audioCount == 0)
      RemoveProgram(desc, p);
    else
      ++p;
  }
  return desc.programCount > 0;
}

void SettleDurationsAndStarts(MediaFileDesc& desc, const StreamTimings& timings) {
  // The timings lie in the order of the walks below.
  const std::vector<StreamTiming>& inOrder = timings.InStreamOrder();
  auto timingAt = [&inOrder](size_t index) { return index < inOrder.size() ? inOrder[index] : StreamTiming{}; };
  size_t next = 0;
  ForEachStream(desc, [&timingAt, &next](StreamDesc& stream) { WriteTiming(stream, timingAt(next++)); });

  desc.duration = 0.0;
  next = 0;
  for (int32_t p = 0; p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    program.duration = 0.0;
    ForEachStreamOf(program, [&program, &timingAt, &next](const StreamDesc& stream) {
      if (timingAt(next++).hasSpan && stream.duration > program.duration) program.duration = stream.duration;
    });
    if (program.duration > desc.duration) desc.duration = program.duration;
  }

  next = 0;
  for (int32_t p = 0; p < desc.programCount; ++p) {
    ProgramDesc& program = desc.programs[p];
    int64_t earliest = std::numeric_limits<int64_t>::max();
    // A stream with a first timestamp but no span plays, as far as anyone
    // can tell, as long as the file; its flags say so and forbid seeking.
    ForEachStreamOf(program, [&desc, &earliest, &timingAt, &next](StreamDesc& stream) {
      if (!timingAt(next++).hasSpan) {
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
