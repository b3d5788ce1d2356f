// The tool's outputs end to end: targets that fail, standard output as a
// target, write errors on standard output, and interrupts, which leave no
// file under a final name that the run did not complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_runner.h"

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The outputs are far larger than 4 blocks: every write past them fails
// (EFBIG, with SIGXFSZ ignored).
const char* const kTinyFileLimit = "trap '' XFSZ; ulimit -f 4; ";

TEST(ToolOutputsTest, AFailedWriteKeepsWhatWasThereAndLeavesNothingElse) {
  const std::string sample = SamplePath("h264_aac.ts");
  {
    SCOPED_TRACE("timeline over an existing file");
    const std::string folder = MakeTempFolder("outputs");
    WriteFile(folder + "/t.svg", "the old picture");
    ToolRun run = RunTool({"timeline", sample, "-o", folder + "/t.svg"}, kTinyFileLimit);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "tsdemux: cannot write " + folder + "/t.svg: File too large\n");
    EXPECT_EQ(ReadFileBytes(folder + "/t.svg"), "the old picture");
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"t.svg"});
  }
  {
    SCOPED_TRACE("extract over existing files");
    const std::string folder = MakeTempFolder("outputs");
    WriteFile(folder + "/pid256-T264.h264", "old video");
    ToolRun run = RunTool({"extract", sample, "-o", folder}, kTinyFileLimit);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(folder + "/pid256-T264.h264"), "old video");
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"pid256-T264.h264"});
  }
  {
    SCOPED_TRACE("timeline to a device");
    ToolRun run = RunTool({"timeline", sample, "-o", "/dev/full"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.err, "tsdemux: cannot write /dev/full: No space left on device\n");
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);  // a device node is never removed
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }
}

// `-o -`: the bytes on standard output, the line about them on standard
// error, the plug-in's dumps (with -v) on standard error too.
TEST(ToolOutputsTest, DashIsStandardOutput) {
  const std::string sample = SamplePath("h264_aac.ts");
  const std::string file = MakeTempFolder("outputs") + "/t.svg";
  ASSERT_EQ(RunTool({"timeline", sample, "-o", file}).exitCode, 0);
  for (const char* target : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(target);
    ToolRun run = RunTool({"timeline", sample, "-o", target, "-v"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadFileBytes(file));
    EXPECT_NE(run.err.find("standard output: the timeline of 2 streams\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("New PAT"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST(ToolOutputsTest, AWriteErrorOnStandardOutputIsExitThree) {
  const std::string sample = SamplePath("h264_aac.ts");
  const std::vector<std::vector<std::string>> commands = {
      {"info", sample},
      {"info", "--json", sample},
      {"info", sample, sample, "--jobs", "2"},
      {"packets", sample},
      {"packets", "--count", sample},
      {"seek", sample, "--pid", "256", "--packet", "10"},
      {"timeline", sample, "-o", "-"},
      {"--help"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command.back());
    ToolRun run = RunTool(command, "exec >/dev/full; ");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("tsdemux: cannot write to standard output: No space left on device\n"), std::string::npos)
        << run.err;
  }
}

// An interrupt in the middle of the pass: the tool is stopped once it has
// begun writing (or opened its output), then interrupted and let go on.
TEST(ToolOutputsTest, AnInterruptLeavesNoPartialFile) {
  // 40 recordings joined with cat: long enough to be caught in the middle.
  const std::string input = MakeTempFolder("interrupt") + "/joined.ts";
  {
    const std::string recording = ReadFileBytes(SamplePath("long.ts"));
    std::ofstream joined(input, std::ios::binary);
    for (int i = 0; i < 40; ++i) joined << recording;
  }
  struct InterruptCase {
    const char* name;
    std::vector<std::string> arguments;  // -o is added
    bool outputIsFolder;
    int signal;
  };
  const InterruptCase cases[] = {
      {"extract, SIGINT", {"extract", input}, true, SIGINT},
      {"extract, SIGTERM", {"extract", input}, true, SIGTERM},
      {"timeline, SIGINT", {"timeline", input}, false, SIGINT},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeTempFolder("interrupt");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", c.outputIsFolder ? folder : folder + "/t.svg"});
    const int pid = StartTool(arguments, folder + ".out", folder + ".err");
    // extract: a temporary file with a first chunk in it; timeline: its
    // temporary file, made before the pass.
    bool caught = false;
    for (int wait = 0; wait < 20000 && !caught; ++wait) {
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".part" && (!c.outputIsFolder || entry.file_size() > 0)) caught = true;
      if (caught) {
        kill(pid, SIGSTOP);
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    ASSERT_TRUE(caught) << ReadFileBytes(folder + ".err");
    kill(pid, c.signal);
    kill(pid, SIGCONT);
    EXPECT_EQ(WaitForTool(pid), 130);
    EXPECT_EQ(ReadFileBytes(folder + ".err"), "tsdemux: interrupted\n");
    EXPECT_EQ(ReadFileBytes(folder + ".out"), "");
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{});
  }
}

}  // namespace
