// The stand-in log library: lines reach the sink a host sets, printf-style
// formats are expanded as printf would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_extensions.h"

namespace {

// Captured text lives at file scope, where both the sink and the test reach it without the context
// pointer. The test clears it, installs the sink, logs, removes the sink and only then compares.
std::vector<std::u16string> lines;

void TS_CALL Capture(void*, const LogChar* line) {
  std::u16string text;
  for (; *line; ++line) text += static_cast<char16_t>(*line);
  lines.push_back(text);
}

// Copies each char into one UTF-16 unit, so it is right for ASCII text only.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(LogTest, LinesReachTheSinkWithFormatsExpanded) {
  lines.clear();
  LogSetSink(&Capture, nullptr);
  LogText(TS_LOG_TEXT("[Kovra] Error Block '0x47 != buf[0]'"));
  LogFormat(TS_LOG_TEXT("***time stamp length:%.02f sec, modified time:%.02f sec"), 100.0, 10.0);
  // %5u pads 42 on the left to five characters, %-4x pads ab on the right to four.
  LogFormat(TS_LOG_TEXT("%d|%5u|%-4x|%X|%s|%ls|%c|%%|%lld"), -3, 42u, 0xABu, 0xABu, "narrow", TS_LOG_TEXT("wide"), 'z',
            -5000000000LL);
  LogSetSink(nullptr, nullptr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"[Kovra] Error Block '0x47 != buf[0]'");
  EXPECT_EQ(lines[1], u"***time stamp length:100.00 sec, modified time:10.00 sec");
  EXPECT_EQ(lines[2], Widen("-3|   42|ab  |AB|narrow|wide|z|%|-5000000000"));
}

}  // namespace
