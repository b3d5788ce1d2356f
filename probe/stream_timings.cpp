// The timings of a description's streams, found by a stream's place in the
// walk over the programs.
#include "probe/stream_timings.h"

#include "abi/stream_walk.h"

// Sizes one timing per stream at construction and later turns a stream's address into its index by
// walking the same arrays, so streams must not move or disappear without the vector following.
StreamTimings::StreamTimings(const MediaFileDesc& desc) : desc_(desc) {
  size_t count = 0;
  ForEachStream(desc, [&count](const StreamDesc&) { ++count; });
  timings_.resize(count);
}

StreamTiming* StreamTimings::Of(const StreamDesc& stream) {
  size_t index = 0;
  auto within = [&stream, &index](const StreamDesc* streams, int32_t count) {
    if (!streams) return false;
    if (&stream >= streams && &stream < streams + count) {
      index += static_cast<size_t>(&stream - streams);
      return true;
    }
    // An array passed over adds its length: after 1 video and 2 audio streams in program 0,
    // program 1's first video stream gets index 3.
    index += static_cast<size_t>(count > 0 ? count : 0);
    return false;
  };
  for (int32_t p = 0; desc_.programs && p < desc_.programCount; ++p) {
    const ProgramDesc& program = desc_.programs[p];
    if (within(program.videoStreams, program.videoCount) || within(program.audioStreams, program.audioCount))
      return index < timings_.size() ? &timings_[index] : nullptr;
  }
  return nullptr;
}
