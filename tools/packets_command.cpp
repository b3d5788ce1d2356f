// `packets FILE [--pid N] [--limit K] [--csv] [--count]`: one line per packet
// that ReadPacket delivers, of one stream's PID (mode 1) or of every PID
// (mode 0, of which --pid with any other PID keeps that PID's packets); with
// --count only the number of them.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "abi/stream_walk.h"
#include "tools/commands.h"
#include "tools/packet_rows.h"
#include "tools/tool_error.h"

int RunPackets(const ToolOptions& options, const PacketsArgs& args) {
  Session session(options, args.file);
  // Mode 1 delivers the packets of a video or audio stream; those of another
  // PID (the PAT, a PMT, the SDT, ...) are mode 0's packets of that PID.
  bool streamPid = false;
  {
    Description desc = session.Describe();
    if (args.pid)
      streamPid = FindStream(desc.get(), [&](const StreamDesc& s) { return s.pid == *args.pid; }) != nullptr;
  }
  const int32_t keptPid = args.pid && !streamPid ? *args.pid : -1;  // -1: every packet delivered
  OpenedDemuxer demuxer(session);
  // The listing reads the file from end to end.
  session.File().SetReadAhead(true);
  const DemuxInfo& demux = session.Demux();
  const int32_t packetSize = session.PacketSize(demuxer.handle());

  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  FILE* out = session.out();
  if (!args.countOnly) PrintPacketHeader(out, args.csv);
  const int32_t mode = streamPid ? kReadOnePid : kReadAnyPid;
  int64_t delivered = 0;
  // One record for every call, its inputs and payloadStart set afresh (the
  // plug-in writes it for video and audio packets only): clearing all 56
  // bytes a packet shows in the time of a pass.
  TsPacket packet{};
  while (!args.limit || delivered < *args.limit) {
    packet.data = buffer.data();
    packet.pid = streamPid ? *args.pid : 0;
    packet.payloadStart = 0;
    StopIfInterrupted();
    int32_t got = demux.ReadPacket(demuxer.handle(), &packet, mode);
    session.AfterPluginCall();
    if (got != 1) break;
    if (keptPid != -1 && packet.pid != keptPid) continue;
    ++delivered;
    if (args.countOnly) continue;
    PacketRow row{IndexOfPacketJustRead(session.File().Position(), session.StartOffset(), packetSize), &packet};
    PrintPacketRow(out, row, args.csv);
  }
  if (args.countOnly) std::fprintf(out, args.csv ? "packets\n%" PRId64 "\n" : "%" PRId64 " packets\n", delivered);
  session.FlushOutput();
  return kExitOk;
}
