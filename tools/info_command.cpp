// `info [--json] [--jobs N] FILE...`: the description that GetFileInfo gives
// of each file, as text or JSON, in the order of the arguments.
//
// One file prints as it always has: its description alone (a JSON object),
// or its error on standard error. Several files print a header and the
// description of each, or one JSON array with an object per file, in which
// a file that fails has {"file", "path", "error", "exitCode"}; the exit code
// is then the worst of the files'.
//
// Files are described on `jobs` threads at once, each with a file access of
// its own; the plug-in keeps no writable state outside a call. What the
// tool's process shares is set once around the whole run: the plug-in
// loaded, its standard output kept out of the tool's, the host log's sink.
// With --verbose the plug-in's dumps and log lines of one file must stay
// together, so the files are then described one at a time.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "probe/pmt_listing.h"
#include "tools/commands.h"
#include "tools/description_view.h"
#include "tools/platform.h"
#include "tools/tool_error.h"
#include "tools/ts_pattern.h"

using nlohmann::ordered_json;

namespace {

struct FileReport {
  int exitCode = kExitOk;
  std::string error;  // the message of a failure
  ordered_json description;
  std::string stats;  // the --stats line, of the plug-in's calls
};

FileReport DescribeOne(const LoadedPlugin& plugin, const std::string& path) {
  FileReport report;
  HostFile file;
  try {
    std::string error;
    if (!file.Open(path, error)) throw ToolError(kExitFile, error);
    Description desc = DescribeFile(plugin, file, path);
    report.stats = StatsLine(file.Stats());

    FileFacts facts;
    facts.path = path;
    facts.name = platform::FileNameOf(path);
    facts.size = file.Size();
    // The description carries neither the packet size nor the streams that
    // the probe left out, and opening a demuxer would probe the file a
    // second time: the tool finds both by the probe's own rules instead.
    const PacketSizeResult packets = DetectedPacketLayout(file);
    facts.packetSize = packets.packetSize;
    if (packets.packetSize)
      facts.leftOut = LeftOutStreams(*desc, ListPmtStreams(file.Callbacks(), packets.firstOffset, packets.packetSize));
    report.description = DescriptionJson(*desc, facts);
  } catch (const ToolError& error) {
    report.exitCode = error.exitCode;
    report.error = error.what();
  } catch (const std::exception& error) {
    report.exitCode = kExitFailed;
    report.error = path + ": " + error.what();
  }
  if (report.stats.empty()) report.stats = StatsLine(file.Stats());
  return report;
}

// The reports of the files in argument order, each handed to `take` as soon
// as it and every one before it are done.
template <typename Take>
void DescribeAll(const LoadedPlugin& plugin, const std::vector<std::string>& files, int32_t jobs, Take take) {
  if (jobs <= 1) {
    for (size_t i = 0; i < files.size(); ++i) take(i, DescribeOne(plugin, files[i]));
    return;
  }
  std::vector<FileReport> reports(files.size());
  std::vector<bool> done(files.size(), false);
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<size_t> next{0};
  // Joined however this ends; should `take` throw, the workers stop after
  // the file each one is describing.
  struct Workers {
    std::atomic<size_t>& next;
    size_t end;
    std::vector<std::thread> threads;
    ~Workers() {
      next = end;
      for (std::thread& thread : threads) thread.join();
    }
  } workers{next, files.size(), {}};
  for (int32_t j = 0; j < jobs; ++j)
    workers.threads.emplace_back([&] {
      for (size_t i; (i = next++) < files.size();) {
        FileReport report = DescribeOne(plugin, files[i]);
        std::lock_guard<std::mutex> lock(mutex);
        reports[i] = std::move(report);
        done[i] = true;
        finished.notify_one();
      }
    });
  for (size_t i = 0; i < files.size(); ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done[i]; });
    FileReport report = std::move(reports[i]);
    lock.unlock();
    take(i, std::move(report));
  }
}

std::string Indented(const std::string& text, const std::string& indent) {
  std::string out = indent;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

ordered_json FailureJson(const std::string& path, const FileReport& report) {
  ordered_json j;
  j["file"] = platform::FileNameOf(path);
  j["path"] = path;
  j["error"] = report.error;
  j["exitCode"] = report.exitCode;
  return j;
}

int32_t JobCount(const InfoArgs& args, const ToolOptions& options) {
  if (options.verbose) return 1;
  int32_t jobs = args.jobs > 0 ? args.jobs : static_cast<int32_t>(std::thread::hardware_concurrency());
  return std::max(1, std::min(jobs, static_cast<int32_t>(args.files.size())));
}

}  // namespace

int RunInfo(const ToolOptions& options, const InfoArgs& args) {
  LoadedPlugin plugin = LoadPluginOrThrow(options);
  struct Unload {
    LoadedPlugin& plugin;
    ~Unload() { UnloadPlugin(plugin); }
  } unload{plugin};
  PluginOutputGuard output(options.verbose);
  FILE* out = output.out();

  if (args.files.size() == 1) {
    FileReport report = DescribeOne(plugin, args.files[0]);
    output.Flush();
    if (report.exitCode == kExitOk)
      platform::WriteText(out, args.json ? report.description.dump(2) + "\n" : DescriptionText(report.description));
    FlushToolOutput(out);
    if (options.stats) platform::WriteText(stderr, report.stats);
    if (report.exitCode != kExitOk) throw ToolError(report.exitCode, report.error);
    return kExitOk;
  }

  int worst = kExitOk;
  if (args.json) platform::WriteText(out, "[\n");
  DescribeAll(plugin, args.files, JobCount(args, options), [&](size_t i, FileReport report) {
    StopIfInterrupted();
    output.Flush();
    std::fflush(out);  // the lines of standard error in their place among these
    const std::string& path = args.files[i];
    if (options.stats) platform::WriteText(stderr, path + ": " + report.stats);
    worst = std::max(worst, report.exitCode);
    if (args.json) {
      const ordered_json& j = report.exitCode == kExitOk ? report.description : FailureJson(path, report);
      platform::WriteText(out, (i > 0 ? ",\n" : "") + Indented(j.dump(2), "  "));
    } else if (report.exitCode != kExitOk) {
      platform::WriteText(stderr, "tsdemux: " + report.error + "\n");
    } else {
      platform::WriteText(out, (i > 0 ? "\n==> " : "==> ") + path + " <==\n" + DescriptionText(report.description));
    }
  });
  if (args.json) platform::WriteText(out, "\n]\n");
  FlushToolOutput(out);
  return worst;
}
