// Profile and level names from the decoder manager's numbers.
#include <gtest/gtest.h>

#include "tools/profile_name.h"

namespace {

// H.264 levels are ten times the printed number: 13 gives L1.3, 40 drops the zero to give L4, and
// 9 is the special case L1b. A level without a name leaves the profile alone, as in "Simple",
// while an unknown profile empties the whole result even beside a valid level.
TEST(ProfileNameTest, NamesOfEachCodecAndNoneForUnknownNumbers) {
  struct NameCase {
    const char* codec;
    uint32_t profile;
    uint32_t level;
    const char* name;
  };
  const NameCase cases[] = {
      {"T264", 100, 13, "High@L1.3"},
      {"H264", 77, 40, "Main@L4"},
      {"T264", 66, 9, "Baseline@L1b"},
      {"T264", 100, 0, "High"},
      {"T264", 7, 30, ""},
      {"MP2V", 4, 8, "Main@Main"},
      {"MP2V", 1, 6, "High@High 1440"},
      {"MP2V", 5, 3, "Simple"},
      {"MP4V", 15, 5, "Advanced Simple@L5"},
      {"MP4V", 2, 1, ""},
      {"TVC1", 3, 2, "Advanced@L2"},
      {"TVC1", 1, 2, ""},
      {"AC3 ", 100, 13, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.profile) + " " + std::to_string(c.level));
    EXPECT_EQ(ProfileName(c.codec, c.profile, c.level), c.name);
  }
}

}  // namespace
