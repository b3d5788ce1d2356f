// PID arguments and the tool's renderings of codes and times.
#include <gtest/gtest.h>

#include "abi/host_records.h"
#include "tools/text.h"

namespace {

TEST(TextTest, PidsInDecimalAndHex) {
  struct PidCase {
    const char* text;
    int32_t pid;  // -1: refused
  };
  // PIDs have 13 bits, so 8191 (0x1FFF) is the last one accepted. Blanks and signs are refused
  // even after the 0x prefix, though the C library's number parsers would take them.
  const PidCase cases[] = {{"256", 256}, {"0x100", 256}, {"0X1fff", 8191}, {"0", 0},   {"8191", 8191},
                           {"8192", -1}, {"0x2000", -1}, {"-1", -1},       {"0x", -1}, {"12a", -1},
                           {"", -1},     {" 5", -1},     {"0x-5", -1},     {"+7", -1}};
  for (const PidCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<int32_t> pid = ParsePid(c.text);
    EXPECT_EQ(pid.value_or(-1), c.pid);
  }
}

TEST(TextTest, NumbersOfTheCommandLine) {
  EXPECT_EQ(ParseWholeNumber("123"), 123);
  EXPECT_EQ(ParseWholeNumber("-1"), -1);
  EXPECT_EQ(ParseWholeNumber("9223372036854775807"), INT64_MAX);
  // The value one above INT64_MAX must be refused, not clamped to it.
  for (const char* bad : {"", "-", "1.5", "12a", " 1", "+1", "9223372036854775808", "0x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseWholeNumber(bad));
  }
  EXPECT_EQ(ParseSeconds("1.5"), 1.5);
  EXPECT_EQ(ParseSeconds("-5"), -5.0);
  EXPECT_EQ(ParseSeconds("2e3"), 2000.0);
  // strtod would accept "inf", "nan", hex and a leading blank, and turns "1e999" into infinity.
  for (const char* bad : {"", "abc", "inf", "nan", "0x10", " 1", "1s", "1e999", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseSeconds(bad));
  }
}

TEST(TextTest, CodesAndTimes) {
  EXPECT_EQ(FourCcText(FourCc("AC3 ")), "AC3 ");
  // Characters come from the lowest byte up: 0x33, 0x32, 0x31 give "321", and the unprintable zero
  // byte becomes a dot.
  EXPECT_EQ(FourCcText(0x00313233), "321.");
  EXPECT_EQ(SecondsText(14000000), "1.4000000");
  EXPECT_EQ(SecondsText(-5000000), "-0.5000000");
  // Times count 100 ns units, yet -1 means no time and prints as a dash, while other negatives
  // such as -5000000 print as numbers.
  EXPECT_EQ(SecondsText(-1), "-");
  EXPECT_EQ(PidText(256), "256 (0x0100)");
}

}  // namespace
