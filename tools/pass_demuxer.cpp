// A demuxer of one pass over the file.
#include "tools/pass_demuxer.h"

#include <string>

#include "tools/packet_rows.h"
#include "tools/tool_error.h"

// Runs one demuxer over the session's HostFile or over its own opened alongside. The constructor
// sizes the buffer by the packet size, which needs the demuxer open. Each Read reuses that buffer
// and one record, so a packet's data lasts until the next Read.
PassDemuxer::PassDemuxer(Session& session, bool first) : session_(session), io_(&session.File()) {
  if (!first) {
    std::string error;
    ownIo_ = std::make_unique<HostFile>();
    if (!ownIo_->OpenAlongside(session_.File(), error)) throw ToolError(kExitFile, error);
    io_ = ownIo_.get();
  }
  demuxer_ = session_.OpenOver(*io_);
  io_->SetReadAhead(true);
  packetSize_ = session_.PacketSize(demuxer_);
  buffer_.resize(static_cast<size_t>(packetSize_));
}

PassDemuxer::~PassDemuxer() {
  if (demuxer_) session_.Close(demuxer_);
  // Taken after the close, so that file accesses made while closing count too; ownIo_ itself
  // outlives the demuxer.
  if (ownIo_) session_.AddStats(ownIo_->Stats());
}

bool PassDemuxer::Read(int32_t mode, int32_t pid) {
  packet_.data = buffer_.data();
  packet_.pid = pid;
  packet_.payloadStart = 0;
  int32_t got = session_.Demux().ReadPacket(demuxer_, &packet_, mode);
  session_.AfterPluginCall();
  return got == 1;
}

bool PassDemuxer::SeekToPacket(int64_t index, int32_t pid) {
  int64_t result = session_.Demux().SeekDemux(demuxer_, index, kSeekByPacketIndex, pid);
  session_.AfterPluginCall();
  return result != -1;
}

int64_t PassDemuxer::PacketIndex() const {
  return IndexOfPacketJustRead(io_->Position(), session_.StartOffset(), packetSize_);
}
