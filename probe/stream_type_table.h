// stream_type values of the program map table (ISO/IEC 13818-1 Table 2-34) and
// what the system makes of them: codec code, media kind, name, description.
#pragma once

#include <cstddef>
#include <cstdint>

struct StreamTypeEntry {
  uint32_t streamType;
  uint32_t codecCode;  // four spaces where there is no codec for the type
  int32_t mediaKind;   // 2 video, 3 audio, 0 neither
  char name[64];
  char description[128];
};

constexpr size_t kStreamTypeCount = 21;
extern const StreamTypeEntry StreamTypeTable[kStreamTypeCount];

// The first row for the stream type, or null.
const StreamTypeEntry* FindStreamType(uint32_t streamType);

// The ISO/IEC 13818-1 category of a stream type, for the table dumps.
const char* StreamTypeIsoName(uint8_t streamType);
