// Widening of stream names into the host's fixed UTF-16 fields: the same
// result from MultiByteToWideChar on Windows and from the byte-wise copy
// elsewhere, including when the text does not fit.
#include <gtest/gtest.h>

#include <string>

#include "probe/ansi_text.h"

namespace {

struct WidenCase {
  const char* name;
  const char* text;
  size_t units;
  std::u16string expected;
};

TEST(AnsiTextTest, WidensIntoFixedFieldsAlwaysTerminated) {
  const WidenCase cases[] = {
      {"fits", "MPEG-2 Video", 128, u"MPEG-2 Video"},
      {"exactly fills the field", "AC-3", 5, u"AC-3"},
      {"one unit too long", "AC-3 Audio", 10, u"AC-3 Audi"},
      {"much too long", "H.264 / AVC Video", 6, u"H.264"},
      {"empty", "", 8, u""},
      {"no text", nullptr, 8, u""},
      {"field of one unit", "AAC", 1, u""},
  };
  for (const WidenCase& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t field[130];
    for (char16_t& unit : field) unit = 0xBEEF;
    WidenAnsiText(c.text, field, c.units);
    EXPECT_EQ(std::u16string(field), c.expected);
    // Nothing is written past the field.
    EXPECT_EQ(field[c.units], 0xBEEF);
  }
}

}  // namespace
