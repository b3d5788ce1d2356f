// UTF-16 and UTF-8, as the log library's lines and the tool's names and
// fields take them: beyond the basic plane through surrogate pairs, and a
// lone surrogate as U+FFFD, never as the invalid three bytes of its value.
#include <gtest/gtest.h>

#include <string>

#include "host/host_extensions.h"
#include "host/utf16_text.h"

namespace {

struct TextCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// File names reach the Windows system in UTF-16 and come back as UTF-8 for
// printing; names beyond the basic plane take surrogate pairs.
TEST(Utf16TextTest, Utf16FromUtf8AndBack) {
  const TextCase cases[] = {
      {"ascii", "a/b.ts", u"a/b.ts"},
      {"accented latin", "vid\xC3\xA9o", u"vid\u00E9o"},
      {"cjk", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"last of the basic plane", "\xEF\xBF\xBF", u"\uFFFF"},
      {"beyond the basic plane", "\xF0\x9D\x84\x9E.ts", u"\U0001D11E.ts"},
      {"first beyond the basic plane", "\xF0\x90\x80\x80", u"\U00010000"},
      {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"empty", "", u""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(Utf8FromUtf16(c.utf16.data(), c.utf16.size()), c.utf8);
    EXPECT_EQ(Utf8FromUtf16(c.utf16.c_str()), c.utf8);
  }
}

TEST(Utf16TextTest, LoneSurrogatesBecomeReplacementCharacters) {
  const TextCase cases[] = {
      {"high surrogate before a letter",
       "\xEF\xBF\xBD"
       "a",
       {0xD834, u'a'}},
      {"high surrogate at the end", "a\xEF\xBF\xBD", {u'a', 0xD834}},
      {"low surrogate alone",
       "\xEF\xBF\xBD"
       "a",
       {0xDD1E, u'a'}},
      {"pair in the wrong order", "\xEF\xBF\xBD\xEF\xBF\xBD", {0xDD1E, 0xD834}},
      {"two high surrogates, then a pair", "\xEF\xBF\xBD\xF0\x9D\x84\x9E", {0xD834, 0xD834, 0xDD1E}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8FromUtf16(c.utf16.data(), c.utf16.size()), c.utf8);
  }
}

// A fixed field ends at its first NUL or at its size, whichever comes first;
// a pair that the field's end cuts in two is a lone surrogate.
TEST(Utf16TextTest, FixedFieldsEndAtNulOrSize) {
  const char16_t name[6] = {u'H', u'.', u'2', u'6', u'4', 0};
  EXPECT_EQ(Utf8FromUtf16(name, 6), "H.264");
  const char16_t unterminated[2] = {u'a', u'b'};
  EXPECT_EQ(Utf8FromUtf16(unterminated, 2), "ab");
  const char16_t cutPair[3] = {u'a', 0xD834, 0xDD1E};
  EXPECT_EQ(Utf8FromUtf16(cutPair, 2), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf8FromUtf16(static_cast<const char16_t*>(nullptr)), "");
}

// The log library's lines are LogChar text: wchar_t on Windows.
TEST(Utf16TextTest, LogTextBeyondTheBasicPlane) {
  EXPECT_EQ(Utf8FromUtf16(TS_LOG_TEXT("\u00E9\u20AC\U0001D11E")), "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
}

TEST(Utf16TextTest, MalformedUtf8BecomesReplacementCharacters) {
  const TextCase cases[] = {
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"truncated at the end", "a\xE6\x97", u"a\uFFFD\uFFFD"},
      {"interrupted",
       "\xE6"
       "a",
       u"\uFFFDa"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"latin-1 byte", "vid\xE9o", u"vid\uFFFDo"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
  }
}

}  // namespace
