// The probe's search for joins on clocks that jump everywhere: it stays
// bounded, gives up past its cap on segments and says so in the log, and a
// timestamp damaged here and there is no join.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi/host_libraries.h"
#include "host/host_extensions.h"
#include "probe/probe_file.h"
#include "tests/support/clocked_stream.h"
#include "tests/support/memory_io.h"
#include "tests/support/stdout_capture.h"

namespace {

using namespace clocked;

struct LogLines {
  LogLines() { LogSetSink(&Take, this); }
  ~LogLines() { LogSetSink(nullptr, nullptr); }
  static void TS_CALL Take(void* context, const LogChar* line) {
    static_cast<LogLines*>(context)->lines.emplace_back(reinterpret_cast<const char16_t*>(line));
  }
  bool Holds(const std::u16string& text) const {
    for (const std::u16string& line : lines)
      if (line.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> lines;
};

struct Probed {
  SegmentMap segments;
  double duration = 0;
  int64_t bytesRead = 0;
};

Probed Probe(const ByteVector& bytes) {
  MemoryIo io(bytes);
  Probed probed;
  MediaFileDesc* desc = nullptr;
  {
    StdoutCapture capture;  // the table dumps
    desc = ProbeFile(io.Callbacks(), nullptr, nullptr, &probed.segments);
  }
  probed.bytesRead = io.BytesRead();
  if (desc) probed.duration = desc->duration;
  DescRelease(desc);
  return probed;
}

StreamShape Minutes(int minutes) {
  StreamShape shape;
  shape.frames = minutes * 60 * 25;
  return shape;
}

TEST(JoinSearchTest, AClockThatJumpsEverySecondIsCappedAndLogged) {
  StreamShape shape = Minutes(2);
  for (uint64_t second = 1; second < 120; ++second) shape.splices.push_back({second * 90000, 100 * 90000});
  const ByteVector bytes = BuildStream(shape, 188, true);
  const Probed clean = Probe(BuildStream(Minutes(2), 188, true));

  LogLines log;
  const Probed probed = Probe(bytes);
  EXPECT_TRUE(log.Holds(u"***clock jumps: more than 64 segments"));
  EXPECT_EQ(probed.segments.JoinedTimelineOf(kAudioPid), nullptr);
  EXPECT_GT(probed.duration, 0.0);
  // Bounded by the cap: here about the file twice over.
  EXPECT_LT(probed.bytesRead - clean.bytesRead, 3 * static_cast<int64_t>(bytes.size())) << probed.bytesRead;
}

TEST(JoinSearchTest, TimestampsDamagedAllOverAreNoJoins) {
  StreamShape shape = Minutes(2);
  for (int pes = 0; pes < 3000; pes += 7) {
    shape.damages.push_back({kAudioPid, pes, uint64_t{1} << (20 + pes % 12)});
    shape.damages.push_back({kVideoPid, pes, uint64_t{1} << (20 + pes % 12)});
  }
  const Probed probed = Probe(BuildStream(shape, 188, true));
  EXPECT_EQ(probed.segments.JoinedTimelineOf(kAudioPid), nullptr);
  EXPECT_NEAR(probed.duration, 120.0, 0.2);
}

}  // namespace
