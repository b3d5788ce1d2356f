// The streams that a file's PMTs list and its description does not carry,
// each with the reason the plug-in leaves it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "probe/pmt_listing.h"

// A stream type that the plug-in does not describe as video or audio: not in
// its stream-type table, private data that no descriptor names, a table row
// of neither kind.
extern const char* const kOutsideVocabulary;  // "outside the host's codec vocabulary"
// A video or audio stream that the probe removed: no timestamp near the start
// of the file, or its last one equal to its first.
extern const char* const kNoTimestamps;  // "no timestamps"
// A stream of a program whose PMT PID an earlier program of the PAT has: the
// probe hands that PID's packets to the earlier program alone, so it never
// reads this program's PMT.
extern const char* const kPmtPidTaken;  // "its PMT PID is an earlier program's"

struct LeftOutStream {
  uint16_t programNumber;
  uint16_t pid;
  uint8_t streamType;  // as the PMT gives it
  const char* reason;
};

// `listed` in its order, without the streams that `desc` describes in the
// same program.
std::vector<LeftOutStream> LeftOutStreams(const MediaFileDesc& desc, const std::vector<ListedStream>& listed);
