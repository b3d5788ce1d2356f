// Text in SVG: a file name may hold anything, the XML must
// stay well-formed.
#include "tools/svg_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(SvgWriterTest, TextIsEscapedAndMadeUtf8) {
  struct EscapeCase {
    const char* name;
    std::string text, escaped;
  };
  const EscapeCase cases[] = {
      {"markup", "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d'"},
      {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"Latin-1 bytes", "\xE9t\xE9.ts", "?t?.ts"},
      {"a sequence cut short", "a\xE2\x82", "a??"},
      {"control characters", std::string("a\x01\x1F\0b", 5), "a???b"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(XmlEscape(c.text), c.escaped);
  }
}

}  // namespace
