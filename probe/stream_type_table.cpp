// The stream-type table and the ISO/IEC 13818-1 category names.
#include "probe/stream_type_table.h"

#include "abi/host_records.h"

namespace {
// Maps a PMT stream_type to the codec code, media kind and texts that describe a stream, and
// separately to a category name for the printed dumps. The two lookups share no data:
// FindStreamType scans the table and gives null for a type without a row, while StreamTypeIsoName
// has an answer for every value.
constexpr uint32_t kNoCodec = FourCc("    ");
}  // namespace

// The AC-3 and DTS stream signals redirect to rows 0x81 and 0x8A, so without those rows
// AddElementaryStream would return null for such streams. The bound is kStreamTypeCount, which has
// to grow with a new row.
const StreamTypeEntry StreamTypeTable[kStreamTypeCount] = {
    {0x00, kNoCodec, kMediaOther, "", ""},
    {0x01, FourCc("MP1V"), kMediaVideo, "MPEG-1 Video", "ISO/IEC 11172 Video"},
    {0x02, FourCc("MP2V"), kMediaVideo, "MPEG-2 Video", "ISO/IEC 13818-2 Video"},
    {0x03, FourCc("MP1A"), kMediaAudio, "MPEG-1 Audio", "ISO/IEC 11172 Audio"},
    {0x04, FourCc("MP2A"), kMediaAudio, "MPEG-2 Audio", "ISO/IEC 13818-3 Audio"},
    {0x05, kNoCodec, kMediaOther, "ISO/IEC 13818-1 Private Section", "ISO/IEC 13818-1 Private Section"},
    {0x06, kNoCodec, kMediaOther, "ISO/IEC 13818-1 Private PES data packets",
     "ISO/IEC 13818-1 Private PES data packets"},
    {0x07, kNoCodec, kMediaOther, "ISO/IEC 13522 MHEG", "ISO/IEC 13522 MHEG"},
    {0x08, kNoCodec, kMediaOther, "ISO/IEC 13818-1 Annex A DSM CC", "ISO/IEC 13818-1 Annex A DSM CC"},
    {0x09, kNoCodec, kMediaOther, "H222.1", "H222.1"},
    {0x0A, kNoCodec, kMediaOther, "ISO/IEC 13818-6 type A", "ISO/IEC 13818-6 type A"},
    {0x0B, kNoCodec, kMediaOther, "ISO/IEC 13818-6 type B", "ISO/IEC 13818-6 type B"},
    {0x0C, kNoCodec, kMediaOther, "ISO/IEC 13818-6 type C", "ISO/IEC 13818-6 type C"},
    {0x0D, kNoCodec, kMediaOther, "ISO/IEC 13818-6 type D", "ISO/IEC 13818-6 type D"},
    // "auxillary" is the system's spelling, in the dumps as here.
    {0x0E, kNoCodec, kMediaOther, "ISO/IEC 13818-1 auxillary", "ISO/IEC 13818-1 auxillary"},
    {0x0F, FourCc("TAAC"), kMediaAudio, "AAC Audio", "AAC Audio"},
    {0x10, FourCc("MP4V"), kMediaVideo, "MPEG-4 Video", "MPEG-4 Video"},
    {0x1B, FourCc("T264"), kMediaVideo, "H.264 Video", "H.264 Video"},
    {0x81, FourCc("AC3 "), kMediaAudio, "AC3 Audio", "AC-3 Audio"},
    {0x8A, FourCc("DTS "), kMediaAudio, "DTS Audio", "DTS Audio"},
    {0xEA, FourCc("TVC1"), kMediaVideo, "VC1 Video", "Microsoft VC1 Video"},
};

// Scans because the values have gaps, such as 0x10 to 0x1B. 0x82 has no row and gives null, so the
// PMT handler adds such a stream under 0x8A.
const StreamTypeEntry* FindStreamType(uint32_t streamType) {
  for (const StreamTypeEntry& entry : StreamTypeTable)
    if (entry.streamType == streamType) return &entry;
  return nullptr;
}

const char* StreamTypeIsoName(uint8_t streamType) {
  static const char* const kNames[] = {
      "Reserved",
      "ISO/IEC 11172 Video",
      "ISO/IEC 13818-2 Video",
      "ISO/IEC 11172 Audio",
      "ISO/IEC 13818-3 Audio",
      "ISO/IEC 13818-1 Private Section",
      "ISO/IEC 13818-1 Private PES data packets",
      "ISO/IEC 13522 MHEG",
      "ISO/IEC 13818-1 Annex A DSM CC",
      "H222.1",
      "ISO/IEC 13818-6 type A",
      "ISO/IEC 13818-6 type B",
      "ISO/IEC 13818-6 type C",
      "ISO/IEC 13818-6 type D",
      "ISO/IEC 13818-1 auxillary",
  };
  // A name's position is its stream type, so the order of kNames matters: 0x0E gives the last one,
  // 0x0F to 0x7F the reserved text, and 0x80 upwards the private one.
  if (streamType < sizeof kNames / sizeof kNames[0]) return kNames[streamType];
  if (streamType < 0x80) return "ISO/IEC 13818-1 reserved";
  return "User Private";
}
