// The tool's run over one file.
#include "tools/session.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "abi/host_libraries.h"
#include "abi/stream_walk.h"
#include "tools/text.h"
#include "tools/tool_error.h"
#include "tools/ts_pattern.h"

// Loads the plug-in, gives it the file through callbacks and turns its null results into
// ToolErrors that carry an exit code and a reason. A Session holds the plug-in, the file and the
// guard on the plug-in's output together for one run. A demuxer has to be closed before its
// session ends, because closing goes through the plug-in that the destructor unloads. The I/O
// counts of further file accesses gather in otherFiles_ until the destructor adds them to the
// file's own.
void DescriptionRelease::operator()(MediaFileDesc* desc) const { DescRelease(desc); }

namespace {

void AddTo(FileIoStats& into, const FileIoStats& from) {
  into.readCalls += from.readCalls;
  into.bytesRead += from.bytesRead;
  into.seekCalls += from.seekCalls;
  into.seeksRefused += from.seeksRefused;
  into.tellCalls += from.tellCalls;
  into.setReadModeCalls += from.setReadModeCalls;
  into.fileReads += from.fileReads;
  into.fileBytes += from.fileBytes;
  into.sharedLoads += from.sharedLoads;
}

}  // namespace

LoadedPlugin LoadPluginOrThrow(const ToolOptions& options) {
  LoadedPlugin plugin;
  std::string error;
  std::string path = options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath;
  if (!LoadPlugin(path, plugin, error)) throw ToolError(kExitPlugin, error);
  return plugin;
}

Description DescribeFile(const LoadedPlugin& plugin, HostFile& file, const std::string& path) {
  MediaFileDesc* desc = plugin.fileInfo->GetFileInfo(file.Callbacks());
  if (!desc) {
    // Asked first, so that a failed read is reported as kExitFile and not as a verdict on the
    // file's contents.
    if (file.HadReadError()) throw ToolError(kExitFile, path + ": the file could not be read to its end");
    throw ToolError(kExitFailed, path + ": " + ExplainUndescribedFile(file));
  }
  return Description(desc);
}

std::string StatsLine(const FileIoStats& s) {
  // Nine counts of at most 20 characters and about 130 characters of fixed text make some 310, so
  // the line fits.
  char line[512];
  std::snprintf(line, sizeof line,
                "I/O: %" PRId64 " read calls, %" PRId64 " bytes read, %" PRId64 " seeks (%" PRId64 " refused), %" PRId64
                " tells, %" PRId64 " read-mode changes; %" PRId64 " file reads, %" PRId64
                " bytes from the file, %" PRId64 " loads shared\n",
                s.readCalls, s.bytesRead, s.seekCalls, s.seeksRefused, s.tellCalls, s.setReadModeCalls, s.fileReads,
                s.fileBytes, s.sharedLoads);
  return line;
}

Session::Session(const ToolOptions& options, const std::string& filePath)
    : options_(options), filePath_(filePath), plugin_(LoadPluginOrThrow(options)), output_(options.verbose) {
  std::string error;
  if (!file_.Open(filePath, error)) {
    // The destructor does not run when a constructor throws, so the plug-in loaded in the
    // initializer list is unloaded here.
    UnloadPlugin(plugin_);
    throw ToolError(kExitFile, error);
  }
}

Session::~Session() {
  if (options_.stats) {
    FileIoStats s = file_.Stats();
    AddTo(s, otherFiles_);
    std::fputs(StatsLine(s).c_str(), stderr);
  }
  UnloadPlugin(plugin_);
}

Description Session::Describe() {
  Description desc = DescribeFile(plugin_, file_, filePath_);
  AfterPluginCall();
  StopIfInterrupted();  // the probe runs to its end; what follows need not
  return desc;
}

DemuxHandle Session::Open() { return OpenOver(file_); }

DemuxHandle Session::OpenOver(HostFile& file) {
  DemuxHandle demuxer = plugin_.demux->OpenDemux(file.Callbacks(), 0, 0, 0);
  // Flushed before the null test, so that what the plug-in printed about a refusal is not held
  // back by the throw.
  AfterPluginCall();
  if (!demuxer) {
    if (file.HadReadError()) throw ToolError(kExitFile, filePath_ + ": the file could not be read to its end");
    throw ToolError(kExitFailed,
                    filePath_ + ": the plug-in cannot open it for reading: " + ExplainUndescribedFile(file));
  }
  // Taken before a packet read can move the position. Each successful open replaces the value.
  startOffset_ = file.Position();
  return demuxer;
}

void FlushToolOutput(FILE* out) {
  // Cleared so that the message cannot name an older error. If only ferror reports a failure, from
  // an earlier write, errno may stay 0 and the text is "unknown error".
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out))
    throw ToolError(
        kExitFile, std::string("cannot write to standard output: ") + (errno ? std::strerror(errno) : "unknown error"));
}

void Session::AddStats(const FileIoStats& stats) { AddTo(otherFiles_, stats); }

int32_t Session::PacketSize(DemuxHandle demuxer) {
  const int32_t packetSize = plugin_.demux->GetPacketSize(demuxer);
  AfterPluginCall();
  // Both ends are accepted: 188 and 4096 pass, while 187, 0 and negative sizes throw.
  if (packetSize < 188 || packetSize > 4096)
    throw ToolError(kExitFailed, "the plug-in reports a packet size of " + std::to_string(packetSize) + " bytes");
  return packetSize;
}

void Session::Close(DemuxHandle demuxer) {
  plugin_.demux->CloseDemux(demuxer);
  AfterPluginCall();
}

const StreamDesc& RequireStream(const MediaFileDesc& desc, int32_t pid) {
  // The result refers to a record of the description, so the description must outlive it.
  if (const StreamDesc* stream = FindStream(&desc, [pid](const StreamDesc& s) { return s.pid == pid; })) return *stream;
  std::string known;
  ForEachStream(desc, [&](const StreamDesc& s) { known += (known.empty() ? "" : ", ") + PidText(s.pid); });
  throw ToolError(kExitFailed, "PID " + PidText(pid) +
                                   " is not a video or audio stream of this file; its streams are " +
                                   (known.empty() ? "none" : known));
}
