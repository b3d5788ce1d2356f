// Replays the fuzz corpus and every input that a fuzzer once found through
// the fuzzers' own drivers, in the everyday and the sanitizer build: each
// operation keeps its promises on each of them.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/plugin_drivers.h"

namespace {

// A folder that can't be opened gives an empty list, not a failure, so callers that need files
// must check the count themselves.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return paths;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') paths.push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  // readdir promises no order; sorting makes each run replay the files in the same sequence.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<uint8_t> Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened also comes back empty, which Replay then reports as a failure.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kFuzz = std::string(TS_SOURCE_DIR) + "/fuzz";

using Driver = std::string (*)(const uint8_t*, size_t);

void Replay(const std::vector<std::string>& paths, Driver driver) {
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes = Contents(path);
    // A failed assertion leaves only Replay: the paths after this one are skipped, but the calling
    // test goes on to its next statement.
    ASSERT_FALSE(bytes.empty());
    // A driver returns an empty string when it has nothing to report; otherwise its text appears
    // in the failure beside the traced path.
    EXPECT_EQ(driver(bytes.data(), bytes.size()), "");
  }
}

class FuzzCorpusTest : public testing::Test {
 protected:
  void SetUp() override { SilenceHostLog(); }
};

TEST_F(FuzzCorpusTest, StreamsKeepThePromisesOfDescribeAndSession) {
  std::vector<std::string> describe = FilesIn(kFuzz + "/corpus/ts");
  std::vector<std::string> session = FilesIn(kFuzz + "/corpus/session");
  // Without a minimum, a missing folder would replay nothing and pass. The counts are compared
  // before the regressions join, since those two folders may differ in size.
  ASSERT_GE(describe.size(), 5u) << "the seed corpus is missing";
  ASSERT_EQ(session.size(), describe.size()) << "every stream is a session seed too";
  for (const std::string& path : FilesIn(kFuzz + "/regressions/describe")) describe.push_back(path);
  for (const std::string& path : FilesIn(kFuzz + "/regressions/session")) session.push_back(path);
  Replay(describe, &DriveDescribe);
  Replay(session, &DriveSession);
}

TEST_F(FuzzCorpusTest, PacketSequencesKeepThePromisesOfTheParser) {
  std::vector<std::string> inputs = FilesIn(kFuzz + "/corpus/parser");
  ASSERT_GE(inputs.size(), 3u) << "the seed corpus is missing";
  // No minimum applies here: an absent or empty regressions folder simply adds nothing.
  for (const std::string& path : FilesIn(kFuzz + "/regressions/parser")) inputs.push_back(path);
  Replay(inputs, &DriveParser);
}

}  // namespace
