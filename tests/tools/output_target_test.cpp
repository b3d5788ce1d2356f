// Output targets: a regular file is put in place only when complete, and a
// target that is not a regular file is written where it is and kept.
#include "tools/output_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_runner.h"
#include "tools/tool_error.h"

namespace {

// Gives bare file names in whatever order the directory iterator yields them, so callers compare
// against a single name or only the count. A temporary file left behind shows up as an extra
// entry.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// The count fwrite returns covers bytes taken into the stdio buffer, so a full count does not
// prove they reached the file; a write error may surface only in Commit. A failed ASSERT leaves
// this helper alone, and the calling test runs on.
void Write(OutputTarget& target, const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), target.Stream()), text.size());
}

// Four rounds share one path: create, abandon, fail, replace. Each target lives in its own braces
// because the checks after it need its destructor to have run.
TEST(OutputTargetTest, ARegularFileIsReplacedOnlyByACompleteOne) {
  const std::string folder = MakeTempFolder("target");
  const std::string path = folder + "/out.svg";
  {
    OutputTarget target(path, stdout);
    Write(target, "first");
    EXPECT_FALSE(std::filesystem::exists(path));  // under its temporary name until complete
    target.Commit();
  }
  EXPECT_EQ(ReadFileBytes(path), "first");
  {
    OutputTarget target(path, stdout);
    Write(target, "half of the second");
    // No Commit: a run that failed or was interrupted.
  }
  EXPECT_EQ(ReadFileBytes(path), "first");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"out.svg"});
  {
    OutputTarget target(path, stdout);
    Write(target, "second");
    // Nothing failed on this stream itself; the error number handed in is enough to make Commit
    // throw and keep "second" away from the path.
    EXPECT_THROW(target.Commit(ENOSPC), ToolError);  // a write that failed on the way
  }
  EXPECT_EQ(ReadFileBytes(path), "first");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"out.svg"});
  {
    OutputTarget target(path, stdout);
    Write(target, "third");
    target.Commit();
  }
  EXPECT_EQ(ReadFileBytes(path), "third");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"out.svg"});
}

// The link's text is relative, so it resolves against the folder holding the link, not the working
// directory. Mode 0600 withholds the group and other access that newly created files commonly get,
// so a replacement with default permissions would show. The final two names are the link and its
// file.
TEST(OutputTargetTest, ALinkStaysALinkAndTheFileReplacedKeepsItsPermissions) {
  const std::string folder = MakeTempFolder("target");
  const std::string real = folder + "/real.svg", link = folder + "/link.svg";
  std::ofstream(real) << "old";
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  std::filesystem::create_symlink("real.svg", link);
  {
    OutputTarget target(link, stdout);
    Write(target, "new");
    target.Commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "new");
  struct stat file {};
  ASSERT_EQ(stat(real.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(NamesIn(folder).size(), 2u);
}

// /dev/full opens normally but fails writes with ENOSPC. The closing stat would catch the device
// node having been removed or replaced by a regular file.
TEST(OutputTargetTest, ADeviceIsWrittenInPlaceAndKept) {
  {
    OutputTarget target("/dev/full", stdout);
    Write(target, "buffered, so the close finds the device full");
    try {
      target.Commit();
      ADD_FAILURE() << "no error";
    } catch (const ToolError& error) {
      EXPECT_EQ(error.exitCode, kExitFile);
      EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
    }
  }
  struct stat device {};
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST(OutputTargetTest, AFifoIsWrittenInPlaceAndKept) {
  const std::string fifo = MakeTempFolder("target") + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a FIFO for writing blocks until a reader opens it, so the reader needs its own thread,
  // started before the target is constructed. The join must come before `read` is compared, since
  // the thread fills it.
  std::thread reader([&] { read = ReadFileBytes(fifo); });
  {
    OutputTarget target(fifo, stdout);
    Write(target, "through the pipe");
    target.Commit();
  }
  reader.join();
  EXPECT_EQ(read, "through the pipe");
  struct stat pipe {};
  ASSERT_EQ(stat(fifo.c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

TEST(OutputTargetTest, StandardOutputAndFolders) {
  for (const char* name : {"-", "/dev/stdout"}) {
    // Passing stderr here shows that Stream returns the stream the caller supplied, not a fixed
    // stdout.
    OutputTarget target(name, stderr);
    EXPECT_TRUE(target.IsStandardOutput()) << name;
    EXPECT_EQ(target.Stream(), stderr) << name;
  }
  const std::string folder = MakeTempFolder("target");
  try {
    OutputTarget target(folder, stdout);
    ADD_FAILURE() << "no error";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.exitCode, kExitFile);
    EXPECT_EQ(std::string(error.what()), "cannot create " + folder + ": it is a folder");
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
