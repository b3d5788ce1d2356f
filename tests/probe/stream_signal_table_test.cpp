// Which descriptors signal AC-3 or DTS for which stream types, read from the
// descriptor's own bytes only.
#include "probe/stream_signal_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks FindStreamSignal in two tests: a table of descriptors that fixes which combinations of
// stream type, loop, tag and body yield a signal, and one registration descriptor offered at
// several lengths. Many rows differ from a matching row in a single input, so they show that the
// input matters. The cases own their bodies as strings, and the descriptor handed to the lookup
// points into them.
constexpr SignalLoop kStream = SignalLoop::kStreamInfo;
constexpr SignalLoop kProgram = SignalLoop::kProgramInfo;

TEST(StreamSignalTableTest, DescriptorsThatSignalAndThoseThatDoNot) {
  struct Case {
    const char* name;
    uint8_t streamType;
    SignalLoop loop;
    uint8_t tag;
    // Bodies holding a zero byte are built with an explicit length: the DTS literal alone would
    // end at its leading zero and give size 0 instead of 5.
    std::string body;
    int describedAs;  // 0: no signal
  };
  const Case cases[] = {
      {"AC-3 descriptor", 0x06, kStream, 0x6A, std::string("\x40", 1), 0x81},
      {"AC-3 descriptor without a body", 0x06, kStream, 0x6A, "", 0x81},
      {"registration AC-3", 0x06, kStream, 0x05, "AC-3", 0x81},
      {"DTS descriptor", 0x06, kStream, 0x7B, std::string("\x00\x10\x20\x30\x40", 5), 0x8A},
      {"registration DTS1", 0x06, kStream, 0x05, "DTS1", 0x8A},
      {"registration DTS2 with additional info", 0x06, kStream, 0x05, "DTS2xy", 0x8A},
      {"registration DTS3", 0x06, kStream, 0x05, "DTS3", 0x8A},
      {"HDMV program with DTS", 0x82, kProgram, 0x05, "HDMV", 0x8A},
      {"registration cut short", 0x06, kStream, 0x05, "AC-", 0},
      {"registration without a body", 0x06, kStream, 0x05, "", 0},
      {"registration in lower case", 0x06, kStream, 0x05, "ac-3", 0},
      {"registration DTS4", 0x06, kStream, 0x05, "DTS4", 0},
      {"registration of another format", 0x06, kStream, 0x05, "VC-1", 0},
      {"E-AC-3 descriptor", 0x06, kStream, 0x7A, std::string("\x00", 1), 0},
      {"AC-3 descriptor in the program loop", 0x06, kProgram, 0x6A, "", 0},
      {"HDMV in the stream's own loop", 0x82, kStream, 0x05, "HDMV", 0},
      {"HDMV program, private PES", 0x06, kProgram, 0x05, "HDMV", 0},
      {"HDMV program, DTS-HD", 0x85, kProgram, 0x05, "HDMV", 0},
      {"AC-3 descriptor on MPEG-1 audio", 0x03, kStream, 0x6A, "", 0},
      {"DTS registration on AAC", 0x0F, kStream, 0x05, "DTS1", 0},
      {"DTS descriptor on 0x82 outside HDMV", 0x82, kStream, 0x7B, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Borrows the case's buffer, which outlives the lookup. The length is narrowed to 8 bits, so a
    // body must stay within 255 bytes.
    const DescriptorBytes descriptor{c.tag, static_cast<uint8_t>(c.body.size()),
                                     reinterpret_cast<const uint8_t*>(c.body.data())};
    const StreamSignal* signal = FindStreamSignal(c.streamType, c.loop, descriptor);
    if (c.describedAs == 0) {
      EXPECT_EQ(signal, nullptr);
    } else {
      // Must stop the test here, since the next line dereferences the pointer.
      ASSERT_NE(signal, nullptr);
      EXPECT_EQ(signal->describedAs, c.describedAs);
    }
  }
}

// A registration descriptor is read within its length and its body pointer:
// the bytes behind a short body are never compared.
TEST(StreamSignalTableTest, ARegistrationIsReadWithinItsLength) {
  const uint8_t bytes[] = {'A', 'C', '-', '3'};
  // At length 3 the array still holds the '3' that completes "AC-3", so a lookup ignoring the
  // length would return a signal.
  for (uint8_t length = 0; length < 4; ++length)
    EXPECT_EQ(FindStreamSignal(0x06, kStream, {0x05, length, bytes}), nullptr) << static_cast<int>(length);
  EXPECT_EQ(FindStreamSignal(0x06, kStream, {0x05, 4, nullptr}), nullptr);
  // The same bytes at full length do match, so the nulls above come from the length or the pointer
  // alone.
  EXPECT_NE(FindStreamSignal(0x06, kStream, {0x05, 4, bytes}), nullptr);
}

}  // namespace
