// The PID table must answer for every PID exactly as the description does.
#include "demux/pid_kind_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "abi/host_libraries.h"
#include "tests/support/demuxer_setup.h"

namespace {

struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

void ExpectSameAsDescription(PidKindTable& table, const MediaFileDesc* description) {
  BuildPidKindTable(table, description);
  for (int32_t pid = 0; pid < kPidCount; ++pid) {
    const PidFacts facts = LookUpPid(table, static_cast<uint16_t>(pid));
    ASSERT_EQ(facts.mediaKind, MediaKindOfPid(description, static_cast<uint16_t>(pid))) << "PID " << pid;
    ASSERT_EQ(facts.hasStream, FindStreamByPid(description, static_cast<uint16_t>(pid)) != nullptr) << "PID " << pid;
  }
}

TEST(PidKindTableTest, AnswersEveryPidAsTheDescription) {
  // 0x300 is audio in program 1 and video in program 2 (the first decides);
  // 0xBF is a stream in one description and no stream in the other; 0x1FFF
  // is the highest PID.
  OwnedDescription twoPrograms(BuildDescription({
      {1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x300}, {kMediaAudio, 0xBF}}},
      {2, 0x200, {{kMediaAudio, 0x400}, {kMediaVideo, 0x300}, {kMediaVideo, 0x1FFF}}},
  }));
  OwnedDescription oneProgram(BuildDescription({{1, 0x100, {{kMediaVideo, 0x101}}}}));
  OwnedDescription empty(DescCreate());

  // A kind beyond the named ones is still the stream's.
  OwnedDescription oddKind(BuildDescription({{1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x102}}}}));
  oddKind->programs[0].videoStreams[0].mediaKind = 200;

  // One table made again for every other description leaves nothing of the last.
  PidKindTable table;
  const MediaFileDesc* const descriptions[] = {twoPrograms.get(), oneProgram.get(), empty.get(),
                                               nullptr,           oddKind.get(),    twoPrograms.get()};
  for (const MediaFileDesc* description : descriptions) {
    SCOPED_TRACE(description ? description->programCount : -1);
    ExpectSameAsDescription(table, description);
  }
}

// Every PID of a stream has a parser of its own, also when two programs list
// it; the PIDs of no stream share slot 0, which they never use.
TEST(PidKindTableTest, EveryStreamPidHasItsOwnParser) {
  OwnedDescription description(BuildDescription({
      {1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x300}}},
      {2, 0x200, {{kMediaAudio, 0x400}, {kMediaVideo, 0x300}, {kMediaVideo, 0x1FFF}}},
  }));
  PidKindTable table;
  BuildPidKindTable(table, description.get());
  std::set<int32_t> slots;
  for (uint16_t pid : {0x101, 0x300, 0x400, 0x1FFF}) {
    const int32_t slot = LookUpPid(table, pid).parserSlot;
    EXPECT_GT(slot, 0) << pid;
    slots.insert(slot);
  }
  EXPECT_EQ(slots.size(), 4u);
  EXPECT_EQ(table.pesParsers.size(), 5u);
  EXPECT_EQ(LookUpPid(table, 0x102).parserSlot, 0);

  PesParserOf(table, 0x300).state = kPesInPayload;
  PesParserOf(table, 0x400).headerBytes = 9;
  ResetPesParsers(table);
  for (const PesHeaderParser& parser : table.pesParsers) {
    EXPECT_EQ(parser.state, kPesIdle);
    EXPECT_EQ(parser.headerBytes, 0);
  }
}

}  // namespace
