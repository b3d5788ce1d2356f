// What the description leaves out of the PMTs.
#include "tools/left_out_streams.h"

#include "abi/stream_walk.h"

const char* const kOutsideVocabulary = "outside the host's codec vocabulary";
const char* const kNoTimestamps = "no timestamps";
const char* const kPmtPidTaken = "its PMT PID is an earlier program's";

namespace {

// Program and PID must match together: a PID listed by programs 1 and 2 but described only in 1 is
// still left out of 2.
bool Describes(const MediaFileDesc& desc, uint16_t programNumber, uint16_t pid) {
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    if (program.programNumber == static_cast<uint32_t>(programNumber) &&
        FindStreamOf(program, [pid](const StreamDesc& s) { return s.pid == pid; }))
      return true;
  }
  return false;
}

}  // namespace

std::vector<LeftOutStream> LeftOutStreams(const MediaFileDesc& desc, const std::vector<ListedStream>& listed) {
  std::vector<LeftOutStream> left;
  for (const ListedStream& s : listed) {
    if (Describes(desc, s.programNumber, s.pid)) continue;
    const bool videoOrAudio = s.mediaKind == kMediaVideo || s.mediaKind == kMediaAudio;
    // The order decides: a data stream in a program whose PMT PID is taken gets
    // kOutsideVocabulary. kNoTimestamps is what remains for video or audio, with no timestamp
    // looked at here.
    const char* reason = !videoOrAudio ? kOutsideVocabulary : s.pmtPidOfEarlierProgram ? kPmtPidTaken : kNoTimestamps;
    // `reason` points at one of the constants above, so the entry owns no text.
    left.push_back({s.programNumber, s.pid, s.streamType, reason});
  }
  return left;
}
