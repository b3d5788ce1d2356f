// `extract FILE [--pid N ...] [-o FOLDER]`: the payload bytes of every packet
// that ReadPacket delivers for a PID, from payloadStart to payloadEnd, in one
// file per stream. Each PID is read by a demuxer of its own in mode 1, so
// that the plug-in's PES parser follows that PID alone.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "tools/commands.h"
#include "tools/platform.h"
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

// A bar on standard error, only when it is a terminal.
class Progress {
 public:
  Progress(std::string label, int64_t total) : label_(std::move(label)), total_(total), shown_(platform::IsTerminal(2)) {}
  void Update(int64_t done) {
    if (!shown_ || total_ <= 0) return;
    int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_) return;
    last_ = percent;
    const int width = 30;
    int filled = percent * width / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled, "##############################",
                 width - filled, "", percent);
    std::fflush(stderr);
  }
  void Finish() {
    if (shown_ && last_ >= 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 40, "");
  }

 private:
  std::string label_;
  int64_t total_;
  bool shown_;
  int last_ = -1;
};

struct StreamResult {
  int64_t bytes = 0;
  int64_t packets = 0;
  int64_t badBounds = 0;  // packets whose payload bounds lie outside the packet
};

constexpr size_t kWriteChunk = 1 << 20;

StreamResult ExtractStream(Session& session, const StreamDesc& stream, const std::filesystem::path& path) {
  FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) throw ToolError(kExitFile, "cannot create " + path.string() + ": " + std::strerror(errno));

  StreamResult result;
  OpenedDemuxer demuxer(session);
  const DemuxInfo& demux = session.Demux();
  const int32_t packetSize = demux.GetPacketSize(demuxer.handle());
  session.AfterPluginCall();
  if (packetSize < 188 || packetSize > 4096) {
    std::fclose(file);
    throw ToolError(kExitFailed, "the plug-in reports a packet size of " + std::to_string(packetSize) + " bytes");
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  Progress progress(path.filename().string(), session.File().Size());
  bool written = true;
  // The payloads come 184 bytes or less at a time: gathered here, they reach
  // the file in few large writes.
  std::vector<uint8_t> pending;
  pending.reserve(kWriteChunk);
  auto writePending = [&] {
    if (!pending.empty() && std::fwrite(pending.data(), 1, pending.size(), file) != pending.size()) written = false;
    pending.clear();
  };
  // One record for every call, its inputs and payloadStart set afresh.
  TsPacket packet{};
  for (;;) {
    packet.data = buffer.data();
    packet.pid = stream.pid;
    packet.payloadStart = 0;
    int32_t got = demux.ReadPacket(demuxer.handle(), &packet, 1);
    session.AfterPluginCall();
    if (got != 1) break;
    ++result.packets;
    if (packet.payloadStart < 0 || packet.payloadEnd > packetSize || packet.payloadStart > packet.payloadEnd) {
      ++result.badBounds;
      continue;
    }
    size_t length = static_cast<size_t>(packet.payloadEnd - packet.payloadStart);
    if (pending.size() + length > kWriteChunk) writePending();
    const uint8_t* payload = buffer.data() + packet.payloadStart;
    pending.insert(pending.end(), payload, payload + length);
    result.bytes += static_cast<int64_t>(length);
    progress.Update(session.File().Position());
  }
  progress.Finish();
  writePending();
  if (std::fclose(file) != 0) written = false;
  if (!written) throw ToolError(kExitFile, "cannot write " + path.string());
  return result;
}

}  // namespace

int RunExtract(const ToolOptions& options, const ExtractArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();

  std::vector<const StreamDesc*> chosen;
  std::set<int32_t> seen;
  if (args.pids.empty()) {
    for (int32_t p = 0; p < desc->programCount; ++p) {
      const ProgramDesc& program = desc->programs[p];
      for (int32_t v = 0; v < program.videoCount; ++v)
        if (seen.insert(program.videoStreams[v].pid).second) chosen.push_back(&program.videoStreams[v]);
      for (int32_t a = 0; a < program.audioCount; ++a)
        if (seen.insert(program.audioStreams[a].pid).second) chosen.push_back(&program.audioStreams[a]);
    }
  } else {
    for (int32_t pid : args.pids)
      if (seen.insert(pid).second) chosen.push_back(&RequireStream(*desc, pid));
  }

  std::error_code code;
  std::filesystem::create_directories(args.folder, code);
  if (code) throw ToolError(kExitFile, "cannot create the folder " + args.folder + ": " + code.message());

  FILE* out = session.out();
  int64_t badBounds = 0;
  for (const StreamDesc* stream : chosen) {
    std::filesystem::path path = std::filesystem::path(args.folder) / OutputName(*stream);
    StreamResult result = ExtractStream(session, *stream, path);
    badBounds += result.badBounds;
    std::fprintf(out, "%s: %" PRId64 " bytes from %" PRId64 " packets of PID %s (%s \"%s\")\n", path.string().c_str(),
                 result.bytes, result.packets, PidText(stream->pid).c_str(), MediaKindName(stream->mediaKind),
                 FourCcText(stream->codecCode).c_str());
  }
  std::fflush(out);
  if (badBounds)
    throw ToolError(kExitFailed, std::to_string(badBounds) + " packets had payload bounds outside the packet and were left out");
  return kExitOk;
}
