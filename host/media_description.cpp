// The stand-in media-description library: descriptions, programs and streams
// allocated from the C heap, which the plug-in shares (it frees the arrays of
// programs it removes).
#include <cstdlib>
#include <cstring>

#include "host/host_extensions.h"

namespace {

// Failure injection for tests; see HostFailAfter.
int32_t failCountdown[4] = {-1, -1, -1, -1};

// A countdown of 2 lets two calls succeed and fails the third. Zero is not decremented, so later
// calls fail too until HostFailAfter sets a new value. The operation is an unchecked index and
// must be 0 to 3.
bool ShouldFail(int32_t operation) {
  int32_t& countdown = failCountdown[operation];
  if (countdown < 0) return false;
  if (countdown == 0) return true;
  --countdown;
  return false;
}

// auxBlock: a count followed by the streams of kind 0.
struct AuxBlock {
  int32_t otherCount;
};

// Grows the array by one zeroed record; a null array with count 0 works, since realloc then
// allocates. The array may move, which makes pointers to its earlier streams stale. On failure the
// old array and count stay as they were.
StreamDesc* AppendStream(StreamDesc*& array, int32_t& count) {
  void* grown = std::realloc(array, (static_cast<size_t>(count) + 1) * sizeof(StreamDesc));
  if (!grown) return nullptr;
  array = static_cast<StreamDesc*>(grown);
  StreamDesc* stream = &array[count++];
  std::memset(stream, 0, sizeof *stream);
  return stream;
}

StreamDesc* AppendOtherStream(ProgramDesc* program) {
  auto* aux = static_cast<AuxBlock*>(program->auxBlock);
  int32_t count = aux ? aux->otherCount : 0;
  // Count and streams share one allocation: the third stream needs sizeof(AuxBlock) plus three
  // records.
  void* grown = std::realloc(aux, sizeof(AuxBlock) + (static_cast<size_t>(count) + 1) * sizeof(StreamDesc));
  if (!grown) return nullptr;
  aux = static_cast<AuxBlock*>(grown);
  aux->otherCount = count + 1;
  program->auxBlock = aux;
  auto* streams = reinterpret_cast<StreamDesc*>(reinterpret_cast<uint8_t*>(aux) + sizeof(AuxBlock));
  StreamDesc* stream = &streams[count];
  std::memset(stream, 0, sizeof *stream);
  return stream;
}

}  // namespace

TS_HOST_API void TS_CALL HostFailAfter(int32_t operation, int32_t successes) {
  if (operation < 0 || operation > 3) return;
  failCountdown[operation] = successes < 0 ? -1 : successes;
}

// Zeroed memory gives the null programs pointer and zero programCount that DescAddProgram starts
// from.
TS_HOST_API MediaFileDesc* TS_CALL DescCreate(void) {
  if (ShouldFail(kFailDescCreate)) return nullptr;
  return static_cast<MediaFileDesc*>(std::calloc(1, sizeof(MediaFileDesc)));
}

// A successful call may move the program array, so callers must fetch ProgramDesc pointers again;
// the stream arrays stay put, as only the pointers to them are copied.
TS_HOST_API int32_t TS_CALL DescAddProgram(MediaFileDesc* desc, uint32_t programNumber, uint32_t pmtPid) {
  if (!desc || desc->programCount < 0) return 0;
  size_t count = static_cast<size_t>(desc->programCount);
  void* grown = std::realloc(desc->programs, (count + 1) * sizeof(ProgramDesc));
  if (!grown) return 0;
  desc->programs = static_cast<ProgramDesc*>(grown);
  ProgramDesc* program = &desc->programs[count];
  std::memset(program, 0, sizeof *program);
  program->programNumber = programNumber;
  program->pmtPid = pmtPid;
  desc->programCount += 1;
  return 1;
}

TS_HOST_API StreamDesc* TS_CALL DescAddStream(ProgramDesc* program, int32_t mediaKind, int32_t pid,
                                              uint32_t codecCode) {
  // The null test comes first, so a call without a program does not use up the injection
  // countdown.
  if (!program || ShouldFail(kFailDescAddStream)) return nullptr;
  StreamDesc* stream = nullptr;
  if (mediaKind == kMediaVideo)
    stream = AppendStream(program->videoStreams, program->videoCount);
  else if (mediaKind == kMediaAudio)
    stream = AppendStream(program->audioStreams, program->audioCount);
  else
    stream = AppendOtherStream(program);
  if (!stream) return nullptr;
  stream->mediaKind = mediaKind;
  stream->pid = pid;
  stream->codecCode = codecCode;
  return stream;
}

TS_HOST_API int32_t TS_CALL DescRelease(MediaFileDesc* desc) {
  if (!desc) return 0;
  for (int32_t i = 0; i < desc->programCount; ++i) {
    // The stream arrays go first, as their addresses are held in the program array freed below.
    std::free(desc->programs[i].videoStreams);
    std::free(desc->programs[i].audioStreams);
    std::free(desc->programs[i].auxBlock);
  }
  std::free(desc->programs);
  std::free(desc);
  return 1;
}

TS_HOST_API void* TS_CALL DescAlloc(int32_t size) {
  if (size < 0 || ShouldFail(kFailDescAlloc)) return nullptr;
  // malloc(0) may give null, so one byte is requested instead: null then means failure only.
  return std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

TS_HOST_API ExtraData* TS_CALL DescNewExtraData(void) {
  if (ShouldFail(kFailDescNewExtraData)) return nullptr;
  return static_cast<ExtraData*>(std::calloc(1, sizeof(ExtraData)));
}

TS_HOST_API void TS_CALL DescReleaseExtraData(ExtraData* extra) {
  if (!extra) return;
  // The bytes must come from the C heap, as those of DescAlloc do. A record still without data
  // passes null, which free ignores.
  std::free(extra->data);
  std::free(extra);
}
