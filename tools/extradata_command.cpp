// `extradata FILE --pid N [-o FILE]`: GetExtraData, as a hex dump or as raw
// bytes in a file. Only VC-1 streams carry extra data.
#include <cerrno>
#include <cinttypes>
#include <memory>

#include "host/host_extensions.h"
#include "tools/commands.h"
#include "tools/output_target.h"
#include "tools/platform.h"
#include "tools/text.h"
#include "tools/tool_error.h"

namespace {

// Fetches one PID's extra data from the plug-in and gives it out as raw bytes through an output
// target or as a hex dump. The session is described first, to find the stream and its codec; then
// a demuxer is opened for the call itself. The record must go back through DescReleaseExtraData,
// which the unique_ptr does on every way out, throws included.
struct ExtraDataRelease {
  void operator()(ExtraData* extra) const { DescReleaseExtraData(extra); }
};

// Each row covers 16 bytes, and a size of 0 prints none. A record of 20 bytes gives rows 00000000
// and 00000010, the second with 4 bytes and 12 fillers.
void HexDump(FILE* out, const uint8_t* bytes, int32_t size) {
  for (int32_t line = 0; line < size; line += 16) {
    std::fprintf(out, "%08x ", static_cast<unsigned>(line));
    for (int32_t i = line; i < line + 16; ++i) {
      // The filler is as wide as one " %02x", which keeps the text column aligned on a short last
      // row.
      if (i < size)
        std::fprintf(out, " %02x", bytes[i]);
      else
        std::fputs("   ", out);
    }
    std::fputs("  ", out);
    for (int32_t i = line; i < line + 16 && i < size; ++i)
      std::fputc(bytes[i] >= 0x20 && bytes[i] < 0x7F ? bytes[i] : '.', out);
    std::fputc('\n', out);
  }
}

}  // namespace

int RunExtraData(const ToolOptions& options, const ExtraDataArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();
  const StreamDesc& stream = RequireStream(*desc, args.pid);
  const std::string code = FourCcText(stream.codecCode);

  OpenedDemuxer demuxer(session);
  std::unique_ptr<ExtraData, ExtraDataRelease> extra(session.Demux().GetExtraData(demuxer.handle(), args.pid));
  session.AfterPluginCall();
  // The codec only chooses the message: a VC-1 stream without a record lacks its sequence header,
  // any other has none to give.
  if (!extra) {
    if (code != "TVC1" && code != "VC1 ")
      throw ToolError(kExitFailed, "PID " + PidText(args.pid) + " (\"" + code +
                                       "\") has no extra data: the plug-in gives it only for VC-1 streams");
    throw ToolError(kExitFailed,
                    "PID " + PidText(args.pid) + ": no sequence header found in the stream's first 10000 packets");
  }
  // Checked before the size is cast to size_t, where a negative one would become huge. A null
  // pointer passes only with size 0.
  if (extra->size < 0 || (extra->size > 0 && !extra->data))
    throw ToolError(kExitFailed,
                    "the plug-in gave a malformed extra-data record (size " + std::to_string(extra->size) + ")");

  if (!args.outputFile.empty()) {
    OutputTarget output(args.outputFile, session.out());
    const size_t size = static_cast<size_t>(extra->size);
    // Cleared so that a value left by an earlier call is not taken for this write's error.
    errno = 0;
    output.Commit(std::fwrite(extra->data, 1, size, output.Stream()) == size ? 0 : errno);
    // With the bytes on standard output, the line about them goes beside.
    platform::WriteText(output.IsStandardOutput() ? stderr : session.out(),
                        (output.IsStandardOutput() ? std::string("standard output") : args.outputFile) + ": " +
                            std::to_string(extra->size) + " bytes of extra data of PID " + PidText(args.pid) + "\n");
  } else {
    std::fprintf(session.out(), "extra data of PID %s (\"%s\"): %d bytes\n", PidText(args.pid).c_str(), code.c_str(),
                 extra->size);
    HexDump(session.out(), extra->data, extra->size);
  }
  session.FlushOutput();
  return kExitOk;
}
