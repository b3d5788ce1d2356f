// The output file written on a thread of its own: the bytes in order across
// chunks and the waits for free ones, and a failed write reported.
#include "tools/output_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/tool_runner.h"
#include "tools/tool_error.h"

namespace {

TEST(OutputFileTest, PiecesOfEverySizeReachTheFileInOrder) {
  const std::string path = MakeTempFolder("output-file") + "/out.bin";
  OutputFile out;
  out.Create(path);
  // Pieces from 0 bytes to more than a chunk, for more chunks than circulate.
  std::vector<uint8_t> expected;
  std::vector<uint8_t> piece;
  const size_t sizes[] = {0, 1, 184, 4096, OutputFile::kChunkSize - 7, OutputFile::kChunkSize + 5, 183};
  uint8_t value = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t size : sizes) {
      piece.resize(size);
      for (uint8_t& b : piece) b = value++;
      out.Append(piece.data(), piece.size());
      expected.insert(expected.end(), piece.begin(), piece.end());
    }
  }
  ASSERT_GT(expected.size(), OutputFile::kChunks * OutputFile::kChunkSize);
  out.Close();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST(OutputFileTest, AFailedWriteMakesCloseFail) {
  OutputFile out;
  out.Create("/dev/full");
  std::vector<uint8_t> piece(1000, 0x47);
  for (int i = 0; i < 3000; ++i) out.Append(piece.data(), piece.size());
  try {
    out.Close();
    ADD_FAILURE() << "no error";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitFile);
    EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
  }
}

TEST(OutputFileTest, CreateExplainsAFolderThatDoesNotExist) {
  OutputFile out;
  try {
    out.Create("/nonexistent/folder/out.bin");
    ADD_FAILURE() << "no error";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitFile);
    EXPECT_NE(std::string(error.what()).find("cannot create /nonexistent/folder/out.bin: "), std::string::npos)
        << error.what();
  }
}

}  // namespace
