// The tool's IoCallbacks over a real file: what the plug-in relies on from
// each callback, and that packet-sized reads are served from the buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"
#include "tools/file_io.h"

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

TEST(HostFileOpenTest, ExplainsFilesThatCannotBeRead) {
  HostFile file;
  std::string error;
  EXPECT_FALSE(file.Open("/nonexistent/file.ts", error));
  EXPECT_NE(error.find("cannot open /nonexistent/file.ts"), std::string::npos) << error;
  std::string folder = MakeTempFolder("folder");
  HostFile second;
  EXPECT_FALSE(second.Open(folder, error));
  EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;
}

}  // namespace
