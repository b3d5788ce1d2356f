// The PID table must answer for every PID exactly as the description does,
// and give every PID of a stream a context of its own.
#include "demux/pid_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "tests/support/demuxer_setup.h"

namespace {

struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

void ExpectSameAsDescription(PidContextTable& table, const MediaFileDesc* description) {
  BuildPidContexts(table, description);
  for (int32_t pid = 0; pid < kPidCount; ++pid) {
    const PidEntry& entry = EntryOf(table, static_cast<uint16_t>(pid));
    ASSERT_EQ(entry.mediaKind, MediaKindOfPid(description, static_cast<uint16_t>(pid))) << "PID " << pid;
    ASSERT_EQ(entry.hasStream(), FindStreamByPid(description, static_cast<uint16_t>(pid)) != nullptr) << "PID " << pid;
  }
}

TEST(PidContextTableTest, AnswersEveryPidAsTheDescription) {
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
  PidContextTable table;
  const MediaFileDesc* const descriptions[] = {twoPrograms.get(), oneProgram.get(), empty.get(),
                                               nullptr,           oddKind.get(),    twoPrograms.get()};
  for (const MediaFileDesc* description : descriptions) {
    SCOPED_TRACE(description ? description->programCount : -1);
    ExpectSameAsDescription(table, description);
  }
}

// Every PID of a stream has a context of its own, also when two programs list
// it; the PIDs of no stream share context 0, which they never use. Reset
// brings every context back to the fresh state.
TEST(PidContextTableTest, EveryStreamPidHasItsOwnContext) {
  OwnedDescription description(BuildDescription({
      {1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x300}}},
      {2, 0x200, {{kMediaAudio, 0x400}, {kMediaVideo, 0x300}, {kMediaVideo, 0x1FFF}}},
  }));
  PidContextTable table;
  BuildPidContexts(table, description.get());
  std::set<int32_t> contexts;
  for (uint16_t pid : {0x101, 0x300, 0x400, 0x1FFF}) {
    const int32_t context = EntryOf(table, pid).context;
    EXPECT_GT(context, 0) << pid;
    contexts.insert(context);
  }
  EXPECT_EQ(contexts.size(), 4u);
  EXPECT_EQ(table.contexts.size(), 5u);
  EXPECT_EQ(EntryOf(table, 0x102).context, 0);

  ContextOf(table, 0x300).pes.state = kPesInPayload;
  ContextOf(table, 0x400).pes.headerBytes = 9;
  ContextOf(table, 0x101).track = TimestampTrack{5, 6, 7, true, false, true};
  Reset(table);
  for (const PidContext& context : table.contexts) {
    EXPECT_EQ(context.pes.state, kPesIdle);
    EXPECT_EQ(context.pes.headerBytes, 0);
    EXPECT_FALSE(context.track.started);
    EXPECT_EQ(context.track.offset, 0);
  }
}

}  // namespace
