// Removal of streams and programs from descriptions made by the host library.
#include "probe/program_pruning.h"

#include <gtest/gtest.h>

#include <vector>

#include "abi/host_libraries.h"

namespace {

// Gives the description back through DescRelease, the counterpart of DescCreate, so an ASSERT that
// leaves a test early still frees it.
struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

// Programs numbered from 1, each with the given video and audio counts.
OwnedDescription Describe(const std::vector<std::pair<int, int>>& programs) {
  OwnedDescription desc(DescCreate());
  for (size_t p = 0; p < programs.size(); ++p) {
    // Number and PMT PID are tied together, so program 3 gets PID 0x300 and a test can see from
    // the pair whether a program moved as a whole. Stream PIDs restart at 0x101 and 0x181 in each
    // program.
    DescAddProgram(desc.get(), static_cast<uint32_t>(p + 1), static_cast<uint32_t>(0x100 * (p + 1)));
    ProgramDesc* program = &desc->programs[p];
    for (int i = 0; i < programs[p].first; ++i) DescAddStream(program, 2, 0x101 + i, FourCc("MP2V"));
    for (int i = 0; i < programs[p].second; ++i) DescAddStream(program, 3, 0x181 + i, FourCc("MP1A"));
    DescAddStream(program, 0, 0x1F0, FourCc("    "));  // an auxBlock to free
  }
  return desc;
}

std::vector<uint32_t> Numbers(const MediaFileDesc& desc) {
  std::vector<uint32_t> numbers;
  for (int32_t i = 0; i < desc.programCount; ++i) numbers.push_back(desc.programs[i].programNumber);
  return numbers;
}

TEST(ProgramPruningTest, RemovesEveryProgramWithoutVideoAndAudio) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> programs;
    std::vector<uint32_t> left;
    bool any;
  };
  // The kind-0 stream that Describe adds does not count, so {0, 0} is an empty program. With two
  // adjacent empty ones in front, removing index 0 brings program 2 down to index 0; a loop that
  // stepped on to index 1 would miss it.
  const Case cases[] = {
      {"all kept", {{1, 1}, {0, 2}, {3, 0}}, {1, 2, 3}, true},
      {"adjacent empty programs", {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 1}}, {3, 5}, true},
      {"last one empty", {{1, 0}, {0, 0}}, {1}, true},
      {"none left", {{0, 0}, {0, 0}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedDescription desc = Describe(c.programs);
    // The result says whether a program is left, not whether one was removed.
    EXPECT_EQ(PruneProgramsWithoutStreams(*desc), c.any);
    EXPECT_EQ(Numbers(*desc), c.left);
    // The programs that moved down keep their own streams.
    for (int32_t i = 0; i < desc->programCount; ++i) {
      const ProgramDesc& program = desc->programs[i];
      EXPECT_EQ(program.pmtPid, 0x100 * program.programNumber);
      for (int32_t v = 0; v < program.videoCount; ++v) EXPECT_EQ(program.videoStreams[v].pid, 0x101 + v);
    }
  }
}

TEST(ProgramPruningTest, RemoveStreamShiftsTheRestDown) {
  OwnedDescription desc = Describe({{4, 0}});
  ProgramDesc& program = desc->programs[0];
  RemoveStream(program.videoStreams, program.videoCount, 1);
  ASSERT_EQ(program.videoCount, 3);
  EXPECT_EQ(program.videoStreams[0].pid, 0x101);
  EXPECT_EQ(program.videoStreams[1].pid, 0x103);
  EXPECT_EQ(program.videoStreams[2].pid, 0x104);
  // Three streams remain here, so index 2 is the last one and nothing behind it has to shift; the
  // count falls to 2.
  RemoveStream(program.videoStreams, program.videoCount, 2);
  RemoveStream(program.videoStreams, program.videoCount, 5);  // outside: nothing happens
  ASSERT_EQ(program.videoCount, 2);
  EXPECT_EQ(program.videoStreams[1].pid, 0x103);
}

}  // namespace
