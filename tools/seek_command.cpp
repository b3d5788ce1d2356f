// `seek FILE --pid N (--time SECONDS | --packet INDEX)`: SeekDemux, its
// result in words, the next packet of the PID that ReadPacket delivers and,
// for video, whether it begins a key frame.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/landing_key_frame.h"
#include "tools/packet_rows.h"
#include "tools/text.h"
#include "tools/tool_error.h"

namespace {

// %g drops trailing zeros, so the message repeats 12.5 as "12.5" and not "12.500000".
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The plug-in settles a target outside the stream at its start; the tool
// names the range instead.
void RequireTimeInStream(double seconds, const StreamDesc& stream) {
  char range[64];
  std::snprintf(range, sizeof range, ": give 0 to %.3f s", stream.duration);
  const std::string target = "--time " + Number(seconds) + " s is ";
  // The duration itself is still accepted. NaN passes both comparisons and is caught by the
  // isfinite test in RunSeek.
  if (seconds < 0) throw ToolError(kExitFailed, target + "before the start of PID " + PidText(stream.pid) + range);
  if (seconds > stream.duration)
    throw ToolError(kExitFailed, target + "past the end of PID " + PidText(stream.pid) + range);
}

void RequirePacketInFile(int64_t index, Session& session, int32_t packetSize) {
  // Only whole packets count: 1900 bytes after the start offset at 188 each hold 10 packets, so
  // the last index is 9 and the 20 bytes left over are ignored.
  const int64_t last = (session.File().Size() - session.StartOffset()) / packetSize - 1;
  const std::string range = "give 0 to " + std::to_string(last);
  if (index < 0) throw ToolError(kExitFailed, "--packet " + std::to_string(index) + " is no packet index: " + range);
  if (index > last)
    throw ToolError(kExitFailed,
                    "--packet " + std::to_string(index) + " is past the last packet of the file: " + range);
}

}  // namespace

int RunSeek(const ToolOptions& options, const SeekArgs& args) {
  Session session(options, args.file);
  Description desc = session.Describe();
  // A reference into desc, which must therefore outlive every use of stream below.
  const StreamDesc& stream = RequireStream(*desc, args.pid);

  OpenedDemuxer demuxer(session);
  const DemuxInfo& demux = session.Demux();
  // Asked of the opened demuxer, since the packet range check, the read buffer and the index of
  // the packet found all depend on it.
  const int32_t packetSize = session.PacketSize(demuxer.handle());

  if (args.seconds) RequireTimeInStream(*args.seconds, stream);
  if (args.packetIndex) RequirePacketInFile(*args.packetIndex, session, packetSize);

  FILE* out = session.out();
  const bool byTime = args.seconds.has_value();
  int64_t target = 0;
  if (byTime) {
    // Seconds to units of 100 ns, rounded to the nearest: 1.5 s becomes 15000000.
    double units = std::floor(*args.seconds * 10000000.0 + 0.5);
    // Must precede the cast, because converting NaN or a value beyond int64_t is undefined. 9.2e18
    // lies just below the type's limit of about 9.22e18.
    if (!std::isfinite(units) || std::fabs(units) > 9.2e18) throw ToolError(kExitUsage, "the time is out of range");
    target = static_cast<int64_t>(units);
  } else {
    // Without a time the packet index must be set; it is read here without a test.
    target = *args.packetIndex;
  }

  // The result is in the unit of the request: a packet index for a seek by index, a timestamp in
  // 100 ns for a seek by time, and -1 for failure in both.
  int64_t result = demux.SeekDemux(demuxer.handle(), target, byTime ? kSeekByTime : kSeekByPacketIndex, args.pid);
  session.AfterPluginCall();
  if (result == -1) {
    throw ToolError(kExitFailed, byTime
                                     ? "the seek failed (-1): the file does not allow seeking, or PID " +
                                           PidText(args.pid) + " carries no decode timestamp in its first 10000 packets"
                                     : "the seek failed (-1): the file does not allow seeking");
  }
  if (byTime)
    std::fprintf(out, "seek by time: %s s after the first timestamp of PID %s (target %" PRId64 " x 100 ns)\n",
                 SecondsText(target).c_str(), PidText(args.pid).c_str(), target);
  else
    std::fprintf(out, "seek by packet index: %" PRId64 "\n", target);
  // The order of the cases matters for a time: a result equal to the target is no timestamp that
  // was found but the request handed back, so it is told apart before the result is printed as a
  // decode timestamp.
  if (!byTime) {
    std::fprintf(out, "result: packet index %" PRId64 "\n", result);
  } else if (result == target) {
    std::fprintf(out,
                 "result: %" PRId64
                 " x 100 ns, the requested time: the search did not settle, reading resumes at "
                 "the proportional guess\n",
                 result);
  } else {
    std::fprintf(out, "result: %" PRId64 " x 100 ns (%s s), the decode timestamp where reading resumes", result,
                 SecondsText(result).c_str());
    // The target counts from the first timestamp while the result is a timestamp of the stream
    // itself, so the start time is subtracted to make the two comparable. A start time of -1 means
    // there is none to subtract.
    if (stream.startTime != -1)
      std::fprintf(out, ", %s s after the stream's start time", SecondsText(result - stream.startTime).c_str());
    std::fprintf(out, "\n");
  }

  // The packet only borrows this memory, so the buffer has to live until the row and the key frame
  // text are done.
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  packet.pid = args.pid;
  // Continues from where the seek left this same handle, so no other read may come between the
  // two.
  int32_t got = demux.ReadPacket(demuxer.handle(), &packet, kReadOnePid);
  session.AfterPluginCall();
  if (got != 1) {
    std::fprintf(out, "next packet: none (the end of the data)\n");
  } else {
    std::fprintf(out, "next packet:\n");
    PrintPacketHeader(out, false);
    // The index is worked out from the file position just after the read, so the row is printed
    // before LandingKeyFrameText is given the demuxer.
    PrintPacketRow(out, {IndexOfPacketJustRead(session.File().Position(), session.StartOffset(), packetSize), &packet},
                   false);
    if (stream.mediaKind == kMediaVideo)
      std::fprintf(out, "%s\n", LandingKeyFrameText(session, demuxer.handle(), packet, stream, packetSize).c_str());
  }
  session.FlushOutput();
  // Finding no next packet is a reported outcome and not a failure, so it ends here with kExitOk
  // too.
  return kExitOk;
}
