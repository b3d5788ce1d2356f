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
  const PidCase cases[] = {{"256", 256},  {"0x100", 256}, {"0X1fff", 8191}, {"0", 0},     {"8191", 8191},
                           {"8192", -1},  {"0x2000", -1}, {"-1", -1},       {"0x", -1},   {"12a", -1},
                           {"", -1},      {" 5", -1},     {"0x-5", -1},     {"+7", -1}};
  for (const PidCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<int32_t> pid = ParsePid(c.text);
    EXPECT_EQ(pid.value_or(-1), c.pid);
  }
}

TEST(TextTest, CodesTimesAndNames) {
  EXPECT_EQ(FourCcText(FourCc("AC3 ")), "AC3 ");
  EXPECT_EQ(FourCcText(0x00313233), "321.");
  EXPECT_EQ(SecondsText(14000000), "1.4000000");
  EXPECT_EQ(SecondsText(-5000000), "-0.5000000");
  EXPECT_EQ(SecondsText(-1), "-");
  EXPECT_EQ(PidText(256), "256 (0x0100)");
  const char16_t name[6] = {u'H', u'.', u'2', u'6', u'4', 0};
  EXPECT_EQ(Utf8FromField(name, 6), "H.264");
  const char16_t accented[3] = {0x00E9, 0x20AC, 0};
  EXPECT_EQ(Utf8FromField(accented, 3), "\xC3\xA9\xE2\x82\xAC");
  const char16_t unterminated[2] = {u'a', u'b'};
  EXPECT_EQ(Utf8FromField(unterminated, 2), "ab");
}

// File names reach the Windows system in UTF-16 and come back as UTF-8 for
// printing; names beyond the basic plane take surrogate pairs.
TEST(TextTest, Utf16FromUtf8AndBack) {
  struct TextCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const TextCase cases[] = {
      {"ascii", "a/b.ts", u"a/b.ts"},
      {"accented latin", "vid\xC3\xA9o", u"vid\u00E9o"},
      {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"beyond the basic plane", "\xF0\x9D\x84\x9E.ts", u"\U0001D11E.ts"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"empty", "", u""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(Utf8FromField(c.utf16.data(), c.utf16.size()), c.utf8);
  }
}

TEST(TextTest, MalformedUtf8BecomesReplacementCharacters) {
  struct MalformedCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const MalformedCase cases[] = {
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"truncated at the end", "a\xE6\x97", u"a\uFFFD\uFFFD"},
      {"interrupted", "\xE6" "a", u"\uFFFDa"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"latin-1 byte", "vid\xE9o", u"vid\uFFFDo"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  }
}

}  // namespace
