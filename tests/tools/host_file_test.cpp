// The tool's IoCallbacks over a real file: what the plug-in relies on from
// each callback, and that packet-sized reads are served from the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"
#include "tools/host_file.h"

namespace {

// A file whose byte at offset i is (i * 7 + i / 251) & 0xFF, so a misplaced
// byte shows.
uint8_t ByteAt(int64_t i) { return static_cast<uint8_t>((i * 7 + i / 251) & 0xFF); }

std::string MakeFile(int64_t size) {
  std::string path = MakeTempFolder("file-io") + "/data.bin";
  std::vector<char> bytes(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(ByteAt(i));
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

bool BytesMatch(const std::vector<uint8_t>& got, int64_t from) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != ByteAt(from + static_cast<int64_t>(i))) return false;
  return true;
}

class HostFileTest : public ::testing::Test {
 protected:
  static constexpr int64_t kSize = 3 * HostFile::kBufferSize + 1000;
  void SetUp() override {
    static const std::string path = MakeFile(kSize);
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    io = file.Callbacks();
  }
  HostFile file;
  IoCallbacks io{};
};

TEST_F(HostFileTest, ForwardPacketReadsCrossBufferEdgesAndStopAtTheEnd) {
  std::vector<uint8_t> packet(188);
  int64_t at = 0;
  while (io.read(io.handle, packet.data(), 188) == 188) {
    ASSERT_TRUE(BytesMatch(packet, at)) << "at " << at;
    at += 188;
  }
  EXPECT_EQ(at, kSize / 188 * 188);
  EXPECT_EQ(io.tell(io.handle), kSize);
  EXPECT_EQ(io.read(io.handle, packet.data(), 188), 0);
  // Four buffer loads for a little over three buffers of data.
  EXPECT_EQ(file.Stats().fileReads, 4);
  EXPECT_EQ(file.Stats().bytesRead, kSize);
}

TEST_F(HostFileTest, AfterASeekAwayAProbeLoadsLittleAndReadingOnStaysExact) {
  std::vector<uint8_t> packet(192);
  const int64_t from = HostFile::kBufferSize + 777;
  ASSERT_EQ(io.seek(io.handle, from, 0), 0);
  ASSERT_EQ(io.read(io.handle, packet.data(), 192), 192);
  EXPECT_TRUE(BytesMatch(packet, from));
  EXPECT_LE(file.Stats().fileBytes, HostFile::kFirstLoadAfterJump);

  // Reading on crosses the edges of the growing loads without a misplaced byte.
  int64_t at = from + 192;
  while (io.read(io.handle, packet.data(), 192) == 192) {
    ASSERT_TRUE(BytesMatch(packet, at)) << "at " << at;
    at += 192;
  }
  EXPECT_EQ(at, from + (kSize - from) / 192 * 192);
  EXPECT_EQ(file.Stats().fileBytes, kSize - from);
}

TEST_F(HostFileTest, SeeksRefuseBelowZeroAndPastTheEndWithoutMoving) {
  struct SeekCase {
    const char* name;
    int64_t offset;
    int32_t origin;
    int32_t result;
    int64_t position;  // after the seek, from position 1000
  };
  const SeekCase cases[] = {
      {"set inside", 5000, 0, 0, 5000},
      {"set at the end", kSize, 0, 0, kSize},
      {"set past the end", kSize + 1, 0, -1, 1000},
      {"set below zero", -1, 0, -1, 1000},
      {"back inside", -400, 1, 0, 600},
      {"back below zero", -1001, 1, -1, 1000},
      {"forward past the end", kSize, 1, -1, 1000},
      {"unknown origin", 0, 7, -1, 1000},
      {"huge offset", INT64_MAX, 1, -1, 1000},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(io.seek(io.handle, 1000, 0), 0);
    EXPECT_EQ(io.seek(io.handle, c.offset, c.origin), c.result);
    EXPECT_EQ(io.tell(io.handle), c.position);
  }
  EXPECT_EQ(io.getSize(io.handle), kSize);
}

TEST_F(HostFileTest, BackwardPacketStepsStayInsideTheBuffer) {
  // The plug-in's backward scans read one packet and step back two, from the
  // end towards the start.
  std::vector<uint8_t> packet(204);
  int64_t at = kSize - 204;
  ASSERT_EQ(io.seek(io.handle, at, 0), 0);
  int steps = 0;
  while (at >= 0) {
    ASSERT_EQ(io.read(io.handle, packet.data(), 204), 204);
    ASSERT_TRUE(BytesMatch(packet, at)) << "at " << at;
    if (io.seek(io.handle, -2 * 204, 1) != 0) break;
    at -= 204;
    ++steps;
  }
  EXPECT_GT(steps, kSize / 204 - 3);  // back to the first packets of the file
  EXPECT_LE(file.Stats().fileReads, 5);
}

TEST_F(HostFileTest, ReadModeIsKeptAsSetAndThePreviousOneReturned) {
  EXPECT_EQ(io.setReadMode(io.handle, 0), 0);
  EXPECT_EQ(io.setReadMode(io.handle, 1), 0);
  EXPECT_EQ(file.ReadMode(), 1);
  EXPECT_EQ(io.setReadMode(io.handle, 0), 1);
}

// Two file accesses opened alongside one another: each its own reader, the
// loads shared; with and without the read-ahead thread.
class HostFileAlongsideTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int64_t kSize = 40 * HostFile::kBufferSize + 1234;
  void SetUp() override {
    path = MakeFile(kSize);
    std::string error;
    ASSERT_TRUE(a.Open(path, error)) << error;
    ASSERT_TRUE(b.OpenAlongside(a, error)) << error;
    a.SetReadAhead(GetParam());
    b.SetReadAhead(GetParam());
  }
  // Reads `packets` packets of `size` bytes with `file`, checking every byte;
  // false at the end of the file (or on a mismatch, reported).
  static bool ReadPackets(HostFile& file, int32_t size, int packets) {
    std::vector<uint8_t> packet(static_cast<size_t>(size));
    for (int i = 0; i < packets; ++i) {
      const int64_t at = file.Position();
      const int32_t got = file.Read(packet.data(), size);
      packet.resize(static_cast<size_t>(got));
      EXPECT_TRUE(BytesMatch(packet, at)) << "at " << at;
      EXPECT_EQ(got, std::min<int64_t>(size, kSize - at)) << "at " << at;
      EXPECT_EQ(file.Position(), at + got);
      if (got < size) return false;
      packet.resize(static_cast<size_t>(size));
    }
    return true;
  }
  std::string path;
  HostFile a;
  HostFile b;
};

TEST_P(HostFileAlongsideTest, ASparseReaderRunningAheadLoadsForTheOther) {
  // As extract's demuxers: `b` follows a sparse PID and leaps up to a few
  // hundred KiB ahead in one call, then `a` catches up.
  bool aOn = true, bOn = true;
  while (aOn || bOn) {
    if (bOn) bOn = ReadPackets(b, 188, 2000);
    while (aOn && (!bOn || a.Position() < b.Position())) aOn = ReadPackets(a, 188, 1);
  }
  EXPECT_EQ(a.Position(), kSize);
  EXPECT_EQ(b.Position(), kSize);
  EXPECT_EQ(a.Stats().bytesRead, kSize);
  EXPECT_EQ(b.Stats().bytesRead, kSize);
  // The file is loaded once between the two.
  EXPECT_EQ(a.Stats().fileBytes + b.Stats().fileBytes, kSize);
  EXPECT_GT(a.Stats().sharedLoads, 30);
}

TEST_P(HostFileAlongsideTest, InterleavedSeeksAndReadsEachGetTheFilesBytes) {
  // A fixed pseudo-random walk: either access reads a run of packets, jumps,
  // or steps back as the plug-in's backward scans do.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 400; ++step) {
    HostFile& file = next(2) ? a : b;
    const int32_t size = file.ReadMode() ? 192 : 188;
    switch (next(6)) {
      case 0: ASSERT_EQ(file.Seek(next(static_cast<uint32_t>(kSize)), kSeekSet), 0); break;
      case 1:
        if (file.Position() >= 3 * size) {
          ASSERT_EQ(file.Seek(-3 * size, kSeekCurrent), 0);
        }
        break;
      case 2: file.SetReadMode(1 - file.ReadMode()); break;
      default:
        if (!ReadPackets(file, size, static_cast<int>(next(800)))) {
          ASSERT_EQ(file.Position(), kSize);
        }
    }
    if (HasFatalFailure() || HasFailure()) return;
  }
  // To the end, each from where it stands.
  while (ReadPackets(a, 188, 500)) {}
  while (ReadPackets(b, 204, 500)) {}
  for (HostFile* file : {&a, &b}) {
    std::vector<uint8_t> packet(188);
    EXPECT_EQ(file->Read(packet.data(), 188), 0);
    EXPECT_EQ(file->Position(), kSize);
    EXPECT_FALSE(file->HadReadError());
  }
  EXPECT_GT(a.Stats().sharedLoads + b.Stats().sharedLoads, 0);
}

TEST_P(HostFileAlongsideTest, ABlockBeingReadIsNotLoadedOverByTheOther) {
  // `a` stops in its first block while `b` loads the whole file, many times
  // the blocks the group keeps; `a` then reads on from where it stopped.
  ASSERT_TRUE(ReadPackets(a, 188, 10));
  while (ReadPackets(b, 188, 1000)) {}
  while (ReadPackets(a, 188, 1000)) {}
  EXPECT_EQ(a.Position(), kSize);
}

TEST_P(HostFileAlongsideTest, PositionsReadModesAndRefusalsStayTheirOwn) {
  ASSERT_EQ(a.Seek(5000, kSeekSet), 0);
  EXPECT_EQ(b.Tell(), 0);
  EXPECT_EQ(a.SetReadMode(1), 0);
  EXPECT_EQ(b.ReadMode(), 0);
  EXPECT_EQ(b.Seek(kSize + 1, kSeekSet), -1);
  EXPECT_EQ(a.Stats().seeksRefused, 0);
  EXPECT_EQ(b.Size(), kSize);
}

TEST_P(HostFileAlongsideTest, AFileCutShortAfterOpeningFailsForEachAccessThatReadsPastTheCut) {
  // `a` loads the first blocks; then the file shrinks. `b` reads what was
  // loaded from the group's blocks, and meets the cut itself.
  ASSERT_TRUE(ReadPackets(a, 188, 600));
  const int64_t cut = 5 * HostFile::kBufferSize;
  std::filesystem::resize_file(path, cut);
  std::vector<uint8_t> packet(188);
  int64_t delivered = 0;
  for (int32_t got; (got = b.Read(packet.data(), 188)) > 0; delivered += got) {
    packet.resize(static_cast<size_t>(got));
    ASSERT_TRUE(BytesMatch(packet, delivered)) << "at " << delivered;
  }
  // Blocks read ahead before the cut hold the bytes the file had then.
  if (GetParam()) {
    EXPECT_GE(delivered, cut);
    EXPECT_LT(delivered, kSize);
  } else {
    EXPECT_EQ(delivered, cut);
  }
  EXPECT_TRUE(b.HadReadError());
  EXPECT_FALSE(a.HadReadError());
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, HostFileAlongsideTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

TEST(HostFileOpenTest, ExplainsFilesThatCannotBeRead) {
  HostFile file;
  std::string error;
  EXPECT_FALSE(file.Open("/nonexistent/file.ts", error));
  EXPECT_NE(error.find("cannot open /nonexistent/file.ts"), std::string::npos) << error;
  std::string folder = MakeTempFolder("folder");
  HostFile second;
  EXPECT_FALSE(second.Open(folder, error));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
  HostFile alongside;
  EXPECT_FALSE(alongside.OpenAlongside(file, error));
}

}  // namespace
