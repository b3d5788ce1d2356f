// One run of the tool over one file: the plug-in loaded like a host loads it,
// the file behind the host's IoCallbacks, the plug-in's own output kept out
// of the tool's, and the two roads of a host: describe, then open a demuxer.
#pragma once

#include <memory>
#include <string>

#include "abi/host_records.h"
#include "tools/host_file.h"
#include "tools/plugin_loader.h"
#include "tools/plugin_output.h"

struct ToolOptions {
  std::string pluginPath;  // empty: the plug-in next to the tool
  bool verbose = false;
  bool stats = false;
};

struct DescriptionRelease {
  void operator()(MediaFileDesc* desc) const;
};
using Description = std::unique_ptr<MediaFileDesc, DescriptionRelease>;

// The plug-in that the options name; throws ToolError.
LoadedPlugin LoadPluginOrThrow(const ToolOptions& options);

// GetFileInfo over `file`, opened at `path`; a null result becomes a
// ToolError that says why in words. Touches nothing but the file: safe on
// several threads at once, each with a file of its own.
Description DescribeFile(const LoadedPlugin& plugin, HostFile& file, const std::string& path);

// Pushes the tool's output out; a write that failed is a ToolError
// (kExitFile). Every command calls it when its output is complete.
void FlushToolOutput(FILE* out);

// What --stats prints for a file access: one line.
std::string StatsLine(const FileIoStats& stats);

class Session {
 public:
  // Loads the plug-in and opens the file; throws ToolError.
  Session(const ToolOptions& options, const std::string& filePath);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // GetFileInfo; a null result becomes a ToolError that says why in words.
  Description Describe();

  // OpenDemux and CloseDemux; Open throws ToolError when the plug-in refuses.
  DemuxHandle Open();
  void Close(DemuxHandle demuxer);
  // OpenDemux over another file access to the same file, for demuxers that
  // read side by side; its counts join the session's with AddStats.
  DemuxHandle OpenOver(HostFile& file);
  void AddStats(const FileIoStats& stats);
  // GetPacketSize of an open demuxer; a size no packet has becomes a ToolError.
  int32_t PacketSize(DemuxHandle demuxer);

  const DemuxInfo& Demux() const { return *plugin_.demux; }
  HostFile& File() { return file_; }
  FILE* out() const { return output_.out(); }
  // FlushToolOutput of out().
  void FlushOutput() { FlushToolOutput(out()); }
  const std::string& FilePath() const { return filePath_; }
  const std::string& PluginPath() const { return plugin_.path; }
  // Call after every call into the plug-in.
  void AfterPluginCall() { output_.Flush(); }
  // The start offset found by the plug-in: where OpenDemux left the file.
  int64_t StartOffset() const { return startOffset_; }

 private:
  ToolOptions options_;
  std::string filePath_;
  LoadedPlugin plugin_;
  HostFile file_;
  PluginOutputGuard output_;
  int64_t startOffset_ = 0;
  FileIoStats otherFiles_;  // of the file accesses given to OpenOver
};

// An open demuxer, closed at the end of its scope.
class OpenedDemuxer {
 public:
  explicit OpenedDemuxer(Session& session) : session_(session), handle_(session.Open()) {}
  ~OpenedDemuxer() { session_.Close(handle_); }
  OpenedDemuxer(const OpenedDemuxer&) = delete;
  OpenedDemuxer& operator=(const OpenedDemuxer&) = delete;
  DemuxHandle handle() const { return handle_; }

 private:
  Session& session_;
  DemuxHandle handle_;
};

// The stream of a PID, or a ToolError naming the PIDs the file has.
const StreamDesc& RequireStream(const MediaFileDesc& desc, int32_t pid);
