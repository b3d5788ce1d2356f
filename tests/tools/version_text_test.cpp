// tsdemux --version: the tool's version, and the plug-in's as its file tells it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_runner.h"

namespace {

TEST(VersionTextTest, TheToolsVersionAndThePluginsFromItsFile) {
  const std::string bin = std::filesystem::path(TSDEMUX_PATH).parent_path().string();
  // A plug-in whose file name carries no version.
  const std::string unversioned = MakeTempFolder("version") + "/tsplugin.so";
  // The copy keeps the base name and the bytes of the plug-in next to the tool, yet its case
  // expects "version unknown", so neither of those may be what yields a version. copy_file throws
  // if the source is missing, which ends the test before any case runs.
  std::filesystem::copy_file(bin + "/tsplugin.so", unversioned);
  const std::string tool = std::string("tsdemux ") + TS_VERSION + "\n";
  struct VersionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  };
  // Compared as plain text, so the tool must print the folder spelled just as in TSDEMUX_PATH.
  const std::string nextToTool = tool + "plug-in " + bin + "/tsplugin.so: version " + TS_VERSION + "\n";
  // A missing or unversioned plug-in is an answer, not an error: these cases must exit with 0 too.
  const VersionCase cases[] = {
      {"the plug-in next to the tool", {"--version"}, nextToTool},
      {"a subcommand after it is not run", {"--version", "info", "/nonexistent.ts"}, nextToTool},
      {"a plug-in named without a version",
       {"--plugin", unversioned, "--version"},
       tool + "plug-in " + unversioned + ": version unknown\n"},
      {"no plug-in there",
       {"--plugin", "/nonexistent/tsplugin.so", "--version"},
       tool + "plug-in /nonexistent/tsplugin.so: not found\n"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.arguments);
    // EXPECT rather than ASSERT, so a wrong exit code still lets the output be compared and the
    // remaining cases run.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

}  // namespace
