// `check FILE [--json]`: what is damaged in a recording, and where. The
// file is read once from end to end by the plug-in's own read path, linked
// into the tool (the host interface carries none of what the read path meets
// on its way), with a watcher set on it; see tools/health_watch.h.
#include <vector>

#include "demux/read_path.h"
#include "demux/ts_demuxer.h"
#include "plugin/open_demuxer.h"
#include "tools/commands.h"
#include "tools/health_report.h"
#include "tools/health_watch.h"
#include "tools/platform.h"
#include "tools/plugin_output.h"
#include "tools/tool_error.h"
#include "tools/ts_pattern.h"

namespace {

// A demuxer of the linked read path, given back however the check ends.
struct LinkedDemuxer {
  TsDemuxer demuxer;
  ~LinkedDemuxer() { Release(demuxer); }
};

}  // namespace

int RunCheck(const ToolOptions& options, const CheckArgs& args) {
  HostFile file;
  std::string error;
  if (!file.Open(args.file, error)) throw ToolError(kExitFile, error);
  PluginOutputGuard output(options.verbose);
  const IoCallbacks io = file.Callbacks();

  LinkedDemuxer linked;
  TsDemuxer& demuxer = linked.demuxer;
  const bool opened = Open(demuxer, io) == 1;
  output.Flush();
  if (!opened) {
    if (file.HadReadError()) throw ToolError(kExitFile, args.file + ": the file could not be read to its end");
    throw ToolError(kExitFailed, args.file + ": " + ExplainUndescribedFile(file));
  }

  HealthWatch watch(demuxer, io);
  demuxer.events = &watch;
  file.SetReadAhead(true);
  std::vector<uint8_t> buffer(static_cast<size_t>(demuxer.packetSize));
  TsPacket packet{};
  for (;;) {
    packet.data = buffer.data();
    packet.pid = 0;
    packet.payloadStart = 0;
    StopIfInterrupted();
    if (!ReadNextPacket<BlockWatch::kOn>(demuxer, &packet, kReadAnyPid)) break;
    watch.Delivered(packet);
  }
  demuxer.events = nullptr;
  output.Flush();
  if (file.HadReadError()) throw ToolError(kExitFile, args.file + ": the file could not be read to its end");

  const HealthReport report = watch.Report(platform::FileNameOf(args.file), file.Size());
  const nlohmann::ordered_json health = HealthJson(report);
  platform::WriteText(output.out(), args.json ? health.dump(2) + "\n" : HealthText(health));
  FlushToolOutput(output.out());
  return Damaged(report) ? kExitFailed : kExitOk;
}
