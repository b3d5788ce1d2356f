// `timeline FILE [-o OUT.svg] [--pid N ...]`: a picture of the streams as
// the plug-in delivers them, as one SVG file. One demuxer reads every PID in
// mode 0, as `packets` does: the bit rates and the delivered timestamps. To
// see where the read path corrected a jump, each stream's timestamps are
// also read as they stand in the file, through the plug-in's own PES
// parser. All of them read side by side in one pass over the file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "abi/stream_walk.h"
#include "tools/commands.h"
#include "tools/output_target.h"
#include "tools/pass_demuxer.h"
#include "tools/platform.h"
#include "tools/raw_timestamps.h"
#include "tools/side_by_side.h"
#include "tools/stream_timeline.h"
#include "tools/timeline_svg.h"
#include "tools/tool_error.h"

namespace {

class PassReader {
 public:
  virtual ~PassReader() = default;
  virtual bool Done() const = 0;
  virtual int64_t Position() const = 0;
  virtual void Step() = 0;
};

// Every PID in mode 0: what the timeline shows.
class DeliveryReader : public PassReader {
 public:
  DeliveryReader(Session& session, std::map<int32_t, StreamTimeline*> streams, double secondsPerByte)
      : demuxer_(session, /*first=*/true), streams_(std::move(streams)), secondsPerByte_(secondsPerByte) {}
  bool Done() const override { return done_; }
  int64_t Position() const override { return demuxer_.Position(); }
  int32_t PacketSize() const { return demuxer_.PacketSize(); }
  int64_t Delivered() const { return delivered_; }

  void Step() override {
    if (!demuxer_.Read(kReadAnyPid, 0)) {
      done_ = true;
      return;
    }
    ++delivered_;
    const TsPacket& packet = demuxer_.Packet();
    auto found = streams_.find(packet.pid);
    if (found == streams_.end()) return;
    const int64_t bytes = std::max(demuxer_.PayloadLength(), 0);
    found->second->AddDelivered(demuxer_.PacketIndex(), bytes, PlottedTimestamp(packet.pts, packet.dts),
                                static_cast<double>(demuxer_.Position()) * secondsPerByte_);
  }

 private:
  PassDemuxer demuxer_;
  std::map<int32_t, StreamTimeline*> streams_;
  double secondsPerByte_;
  int64_t delivered_ = 0;
  bool done_ = false;
};

// One PID's timestamps as they stand in the file, over a file access of its own.
class RawTimestampReader : public PassReader {
 public:
  RawTimestampReader(Session& session, int32_t packetSize, StreamTimeline& stream)
      : file_(OpenAlongside(session.File())),
        scan_(file_->Callbacks(), packetSize, session.StartOffset(), stream.Pid(), stream.MediaKind()),
        stream_(stream) {}
  bool Done() const override { return done_; }
  int64_t Position() const override { return scan_.Position(); }

  void Step() override {
    if (!scan_.Step()) {
      done_ = true;
      return;
    }
    if (scan_.Timestamp() != -1) stream_.AddRaw(scan_.Index(), scan_.Timestamp());
  }

 private:
  static std::unique_ptr<HostFile> OpenAlongside(const HostFile& other) {
    auto file = std::make_unique<HostFile>();
    std::string error;
    if (!file->OpenAlongside(other, error)) throw ToolError(kExitFile, error);
    return file;
  }

  std::unique_ptr<HostFile> file_;
  RawTimestampScan scan_;
  StreamTimeline& stream_;
  bool done_ = false;
};

std::string DefaultOutput(const std::string& file) {
  return platform::Utf8FromPath(platform::PathFromUtf8(file).filename().replace_extension(".svg"));
}

}  // namespace

int RunTimeline(const ToolOptions& options, const TimelineArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();
  for (int32_t pid : args.pids) RequireStream(*desc, pid);
  const std::set<int32_t> wanted(args.pids.begin(), args.pids.end());

  // Bands in the description's order: programs in order, video before audio.
  std::vector<StreamTimeline> streams;
  std::set<int32_t> seen;
  ForEachStream(*desc, [&](const StreamDesc& s) {
    if ((wanted.empty() || wanted.count(s.pid)) && seen.insert(s.pid).second)
      streams.emplace_back(s.pid, s.mediaKind, s.codecCode);
  });

  const std::string outputPath = args.output.empty() ? DefaultOutput(args.file) : args.output;
  // Opened before the pass, to learn early that it cannot be written; a run
  // that fails leaves no half-made picture behind.
  OutputTarget output(outputPath, session.out());

  const int64_t fileSize = session.File().Size();
  std::map<int32_t, StreamTimeline*> byPid;
  for (StreamTimeline& stream : streams) byPid[stream.Pid()] = &stream;
  std::vector<std::unique_ptr<PassReader>> readers;
  auto delivery = std::make_unique<DeliveryReader>(session, byPid,
                                                   fileSize > 0 ? desc->duration / static_cast<double>(fileSize) : 0.0);
  const DeliveryReader& delivered = *delivery;
  readers.push_back(std::move(delivery));
  for (StreamTimeline& stream : streams)
    readers.push_back(std::make_unique<RawTimestampReader>(session, delivered.PacketSize(), stream));
  ProgressBar progress(platform::FileNameOf(args.file), fileSize);
  ReadSideBySide(readers, progress);

  TimelineFacts facts;
  facts.fileName = platform::FileNameOf(args.file);
  facts.fileSize = fileSize;
  facts.packetSize = delivered.PacketSize();
  facts.duration = desc->duration;
  facts.programs = desc->programCount;
  facts.packetsInFile = (fileSize - session.StartOffset()) / facts.packetSize;
  facts.packetsDelivered = delivered.Delivered();
  for (StreamTimeline& stream : streams) stream.Finish();

  const std::string svg = TimelineSvg(facts, streams);
  errno = 0;
  const int writeError = std::fwrite(svg.data(), 1, svg.size(), output.Stream()) == svg.size() ? 0 : errno;
  output.Commit(writeError);
  // With the picture on standard output, the line about it goes beside.
  const std::string done = (output.IsStandardOutput() ? std::string("standard output") : outputPath) +
                           ": the timeline of " + std::to_string(streams.size()) + " stream" +
                           (streams.size() == 1 ? "" : "s") + "\n";
  platform::WriteText(output.IsStandardOutput() ? stderr : session.out(), done);
  session.FlushOutput();
  return kExitOk;
}
