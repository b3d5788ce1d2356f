// The record tables of docs/host-guide.md against the records as compiled:
// every table covers its record byte for byte, its size is the record's, and
// every named field sits at its offsetof with its sizeof. So a host's
// developer can trust the guide as much as the static_asserts it mirrors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "abi/host_libraries.h"
#include "abi/host_records.h"

namespace {

// Joins two lists by record and field name: rows parsed from the guide's Markdown at run time, and
// fields whose offsets and sizes the compiler supplies through TS_FIELD. The test first compares
// the sets of records, then walks each table's rows in order, and last matches the named fields in
// both directions. Neither list can therefore name a field that the other lacks.
struct Row {
  size_t offset;
  size_t bytes;
  std::string field;  // empty for a region the plug-in never touches
};

struct Table {
  size_t size = 0;
  std::vector<Row> rows;
};

// "### `Name` — N bytes", then rows "| offset | bytes | `field` or — | ...".
std::map<std::string, Table> ReadGuideTables(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  // If the guide cannot be opened, nothing is copied and the result is an empty map, which the
  // test's count check then rejects.
  text << file.rdbuf();
  const std::regex heading(R"(^### `(\w+)` — (\d+) bytes$)");
  // Column titles and separator lines hold no numbers in the first two cells and so do not match.
  // A dash in the third cell leaves the capture group unmatched, which converts to an empty field
  // name.
  const std::regex row(R"(^\| (\d+) \| (\d+) \| (?:`(\w+)`|—) \|.*)");
  std::map<std::string, Table> tables;
  Table* current = nullptr;
  std::string line;
  while (std::getline(text, line)) {
    std::smatch match;
    if (std::regex_match(line, match, heading)) {
      // The pointer stays valid while later headings add tables, because inserting into a std::map
      // does not move its elements.
      current = &tables[match[1]];
      current->size = std::stoul(match[2]);
    } else if (line.rfind("#", 0) == 0) {
      // Any other heading closes the current table, so number rows in a later section are not
      // added to the last record.
      current = nullptr;
    } else if (current && std::regex_match(line, match, row)) {
      current->rows.push_back({std::stoul(match[1]), std::stoul(match[2]), match[3]});
    }
  }
  return tables;
}

// The record's size is repeated in each of its fields, so the test can derive the list of records
// from kFields alone.
struct Field {
  const char* record;
  size_t recordSize;
  const char* field;
  size_t offset;
  size_t bytes;
};

// The names are stringized, so the guide must spell them exactly as the code does. For an array
// member the size is that of the whole array, not of one element.
#define TS_FIELD(Record, name) \
  Field { #Record, sizeof(Record), #name, offsetof(Record, name), sizeof(Record::name) }

// A new member needs an entry here and a named row in the guide. One left out of both, like
// padding, must still be covered by a dash row, or the gap check fails.
const Field kFields[] = {
    TS_FIELD(IoCallbacks, handle),
    TS_FIELD(IoCallbacks, read),
    TS_FIELD(IoCallbacks, seek),
    TS_FIELD(IoCallbacks, tell),
    TS_FIELD(IoCallbacks, getSize),
    TS_FIELD(IoCallbacks, setReadMode),
    TS_FIELD(IoCallbacks, reserved1),
    TS_FIELD(IoCallbacks, reserved2),

    TS_FIELD(DemuxInfo, name),
    TS_FIELD(DemuxInfo, formatCode),
    TS_FIELD(DemuxInfo, interfaceCode),
    TS_FIELD(DemuxInfo, OpenDemux),
    TS_FIELD(DemuxInfo, GetPacketSize),
    TS_FIELD(DemuxInfo, ReadPacket),
    TS_FIELD(DemuxInfo, SeekDemux),
    TS_FIELD(DemuxInfo, CloseDemux),
    TS_FIELD(DemuxInfo, GetExtraData),

    TS_FIELD(FileInfoSupport, name),
    TS_FIELD(FileInfoSupport, formatCode),
    TS_FIELD(FileInfoSupport, extensions),
    TS_FIELD(FileInfoSupport, interfaceCode),
    TS_FIELD(FileInfoSupport, GetFileInfo),

    TS_FIELD(MediaFileDesc, formatCode),
    TS_FIELD(MediaFileDesc, formatName),
    TS_FIELD(MediaFileDesc, duration),
    TS_FIELD(MediaFileDesc, bitRate),
    TS_FIELD(MediaFileDesc, programCount),
    TS_FIELD(MediaFileDesc, programs),

    TS_FIELD(ProgramDesc, programNumber),
    TS_FIELD(ProgramDesc, pmtPid),
    TS_FIELD(ProgramDesc, duration),
    TS_FIELD(ProgramDesc, bitRate),
    TS_FIELD(ProgramDesc, videoCount),
    TS_FIELD(ProgramDesc, audioCount),
    TS_FIELD(ProgramDesc, videoStreams),
    TS_FIELD(ProgramDesc, audioStreams),
    TS_FIELD(ProgramDesc, firstAudioPid),
    TS_FIELD(ProgramDesc, auxBlock),

    TS_FIELD(StreamDesc, mediaKind),
    TS_FIELD(StreamDesc, pid),
    TS_FIELD(StreamDesc, codecCode),
    TS_FIELD(StreamDesc, probeStatus),
    TS_FIELD(StreamDesc, streamName),
    TS_FIELD(StreamDesc, streamDescription),
    TS_FIELD(StreamDesc, duration),
    TS_FIELD(StreamDesc, bitRate),
    TS_FIELD(StreamDesc, videoParams),
    TS_FIELD(StreamDesc, frameRate),
    TS_FIELD(StreamDesc, frameCount),
    TS_FIELD(StreamDesc, videoParamsMore),
    TS_FIELD(StreamDesc, streamFlags),
    TS_FIELD(StreamDesc, audioParams),
    TS_FIELD(StreamDesc, audioDuration),
    TS_FIELD(StreamDesc, audioParamsMore),
    TS_FIELD(StreamDesc, startTime),
    TS_FIELD(StreamDesc, relativeStart),

    TS_FIELD(ExtraData, data),
    TS_FIELD(ExtraData, size),

    TS_FIELD(TsPacket, mediaKind),
    TS_FIELD(TsPacket, pid),
    TS_FIELD(TsPacket, pts),
    TS_FIELD(TsPacket, dts),
    TS_FIELD(TsPacket, data),
    TS_FIELD(TsPacket, payloadEnd),
    TS_FIELD(TsPacket, payloadStart),

    TS_FIELD(ProbeStateRecord, command),
    TS_FIELD(ProbeStateRecord, managerWord),
    TS_FIELD(ProbeStateRecord, codecCode),
};

#undef TS_FIELD

TEST(HostGuideOffsetsTest, EveryRecordTableMatchesTheCompiledRecord) {
  const std::map<std::string, Table> tables = ReadGuideTables(std::string(TS_SOURCE_DIR) + "/docs/host-guide.md");
  std::map<std::string, size_t> sizes;
  for (const Field& f : kFields) sizes[f.record] = f.recordSize;
  // Equal counts, together with the lookup of each record below, prove that both sides hold the
  // same records. Stopping here and at the lookup also keeps tables.at() further down from
  // throwing.
  ASSERT_EQ(tables.size(), sizes.size()) << "the guide's record tables are not those of the records checked here";

  for (const auto& [record, size] : sizes) {
    SCOPED_TRACE(record);
    auto table = tables.find(record);
    ASSERT_NE(table, tables.end()) << "no table";
    EXPECT_EQ(table->second.size, size) << "the heading's size";
    size_t next = 0;
    for (const Row& row : table->second.rows) {
      EXPECT_EQ(row.offset, next) << "a gap or an overlap before " << (row.field.empty() ? "—" : row.field);
      // The next expected offset comes from the row itself, so one mistake is not reported again
      // for all later rows. With rows 0/4, 4/2 and 8/8 the third fails, as 6 was expected, and
      // counting goes on from 16.
      next = row.offset + row.bytes;
    }
    // The loop only sees gaps in front of a row; this catches missing bytes at the tail, and a
    // table with no rows.
    EXPECT_EQ(next, size) << "the rows do not end at the record's end";
  }

  for (const Field& f : kFields) {
    SCOPED_TRACE(std::string(f.record) + "::" + f.field);
    const std::vector<Row>& rows = tables.at(f.record).rows;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.field == f.field; });
    ASSERT_NE(row, rows.end()) << "not in the guide";
    EXPECT_EQ(row->offset, f.offset);
    EXPECT_EQ(row->bytes, f.bytes);
  }
  for (const auto& entry : tables) {
    const std::string& record = entry.first;
    for (const Row& row : entry.second.rows) {
      if (row.field.empty()) continue;
      // The reverse direction: a guide row for a renamed or removed member would pass the loop
      // above, which starts from kFields.
      EXPECT_TRUE(std::any_of(std::begin(kFields), std::end(kFields),
                              [&](const Field& f) { return record == f.record && row.field == f.field; }))
          << record << "::" << row.field << " is in the guide but not a field checked here";
    }
  }
}

}  // namespace
