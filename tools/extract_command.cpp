// `extract FILE [--pid N ...] [-o FOLDER] [--prefix TEXT]`: the payload
// bytes of every packet that ReadPacket delivers for a PID, from
// payloadStart to payloadEnd, in one file per stream. Each PID is read by a
// demuxer of its own in mode 1, so that the plug-in's PES parser follows
// that PID alone; the demuxers read side by side, each over a file access of
// its own, in one pass; the file accesses share their loads, so the file is
// read once.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "abi/stream_walk.h"
#include "tools/commands.h"
#include "tools/output_file.h"
#include "tools/pass_demuxer.h"
#include "tools/platform.h"
#include "tools/progress_bar.h"
#include "tools/side_by_side.h"
#include "tools/text.h"
#include "tools/tool_error.h"

namespace {

const char* ExtensionOf(uint32_t codecCode) {
  const std::string code = FourCcText(codecCode);
  if (code == "T264" || code == "H264" || code == "AVC1") return "h264";
  if (code == "MP2V" || code == "MP1V") return "m2v";
  if (code == "MP4V") return "m4v";
  if (code == "TVC1" || code == "VC1 ") return "vc1";
  if (code == "TAAC" || code == "AAC ") return "aac";
  if (code == "AC3 ") return "ac3";
  if (code == "EAC3") return "eac3";
  if (code == "DTS ") return "dts";
  if (code == "MP1A" || code == "MP2A") return "mpa";
  return "es";
}

std::string OutputName(const StreamDesc& stream) {
  std::string code = FourCcText(stream.codecCode);
  while (!code.empty() && code.back() == ' ') code.pop_back();
  for (char& c : code)
    if (c == '.' || c == '/' || c == '\\') c = '_';
  return "pid" + std::to_string(stream.pid) + "-" + code + "." + ExtensionOf(stream.codecCode);
}

struct StreamResult {
  int64_t bytes = 0;
  int64_t packets = 0;
  int64_t badBounds = 0;  // packets whose payload bounds lie outside the packet
};

// One stream's demuxer, over a file access of its own (opened alongside the
// session's, whose loads it shares), and its output file.
class StreamExtraction {
 public:
  StreamExtraction(Session& session, const StreamDesc& stream, std::filesystem::path path)
      : session_(session), stream_(stream), path_(std::move(path)) {}

  // Creates the output file and opens the demuxer: over the session's own
  // file access (`first`) or over a new one. Throws ToolError.
  void Open(bool first) {
    output_.Create(platform::Utf8FromPath(path_));
    demuxer_ = std::make_unique<PassDemuxer>(session_, first);
  }

  bool Done() const { return done_; }
  // Where this demuxer's file access stands: the extraction that lags
  // furthest behind reads next, so that all of them read the same stretch
  // of the file at about the same time.
  int64_t Position() const { return demuxer_->Position(); }

  // Reads one packet and keeps its payload; at the end writes what is left.
  void Step() {
    if (!demuxer_->Read(kReadOnePid, stream_.pid)) {
      Finish();
      return;
    }
    ++result_.packets;
    const int32_t payload = demuxer_->PayloadLength();
    if (payload < 0) {
      ++result_.badBounds;
      return;
    }
    // The payloads come 184 bytes or less at a time: gathered by the output
    // file, they reach the file in few large writes.
    const TsPacket& packet = demuxer_->Packet();
    const size_t length = static_cast<size_t>(payload);
    output_.Append(packet.data + packet.payloadStart, length);
    result_.bytes += static_cast<int64_t>(length);
  }

  const StreamResult& Result() const { return result_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  void Finish() {
    done_ = true;
    output_.Close();
  }

  Session& session_;
  const StreamDesc& stream_;
  std::filesystem::path path_;
  OutputFile output_;
  std::unique_ptr<PassDemuxer> demuxer_;
  StreamResult result_;
  bool done_ = false;
};

}  // namespace

int RunExtract(const ToolOptions& options, const ExtractArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();

  std::vector<const StreamDesc*> chosen;
  std::set<int32_t> seen;
  if (args.pids.empty()) {
    ForEachStream(*desc, [&](const StreamDesc& s) {
      if (seen.insert(s.pid).second) chosen.push_back(&s);
    });
  } else {
    for (int32_t pid : args.pids)
      if (seen.insert(pid).second) chosen.push_back(&RequireStream(*desc, pid));
  }

  const std::filesystem::path folder = platform::PathFromUtf8(args.folder);
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) throw ToolError(kExitFile, "cannot create the folder " + args.folder + ": " + code.message());

  // Every stream at once, in one pass over the file.
  std::vector<std::unique_ptr<StreamExtraction>> extractions;
  for (const StreamDesc* stream : chosen) {
    extractions.push_back(std::make_unique<StreamExtraction>(
        session, *stream, folder / platform::PathFromUtf8(args.prefix + OutputName(*stream))));
    extractions.back()->Open(extractions.size() == 1);
  }
  ProgressBar progress(platform::FileNameOf(args.file), session.File().Size());
  ReadSideBySide(extractions, progress);

  FILE* out = session.out();
  int64_t badBounds = 0;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const StreamDesc* stream = chosen[i];
    const StreamResult& result = extractions[i]->Result();
    badBounds += result.badBounds;
    platform::WriteText(out, platform::Utf8FromPath(extractions[i]->Path()) + ": " + std::to_string(result.bytes) +
                                 " bytes from " + std::to_string(result.packets) + " packets of PID " +
                                 PidText(stream->pid) + " (" + MediaKindName(stream->mediaKind) + " \"" +
                                 FourCcText(stream->codecCode) + "\")\n");
  }
  session.FlushOutput();
  if (badBounds)
    throw ToolError(kExitFailed,
                    std::to_string(badBounds) + " packets had payload bounds outside the packet and were left out");
  return kExitOk;
}
