// A demuxer that reads the whole file in one pass, over the session's own
// file access or over one opened alongside it (sharing its loads), with its
// packet buffer and its packet record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "abi/host_records.h"
#include "tools/session.h"

class PassDemuxer {
 public:
  // Opens over the session's file access when `first`, else over a new one
  // alongside it. Throws ToolError.
  PassDemuxer(Session& session, bool first);
  ~PassDemuxer();
  PassDemuxer(const PassDemuxer&) = delete;
  PassDemuxer& operator=(const PassDemuxer&) = delete;

  // ReadPacket in `mode` (1: only `pid`; 0: any PID). False at the end.
  bool Read(int32_t mode, int32_t pid);
  // SeekDemux by packet index; false when the plug-in refuses it.
  bool SeekToPacket(int64_t index, int32_t pid);

  const TsPacket& Packet() const { return packet_; }
  // The number of payload bytes of the packet just read, or -1 when its
  // payload bounds lie outside the packet.
  int32_t PayloadLength() const {
    const bool inside =
        packet_.payloadStart >= 0 && packet_.payloadEnd <= packetSize_ && packet_.payloadStart <= packet_.payloadEnd;
    return inside ? packet_.payloadEnd - packet_.payloadStart : -1;
  }
  // The packet index of the packet just read.
  int64_t PacketIndex() const;
  int64_t Position() const { return io_->Position(); }
  int32_t PacketSize() const { return packetSize_; }

 private:
  Session& session_;
  std::unique_ptr<HostFile> ownIo_;
  HostFile* io_ = nullptr;
  DemuxHandle demuxer_ = nullptr;
  int32_t packetSize_ = 0;
  std::vector<uint8_t> buffer_;
  // One record for every call, its inputs and payloadStart set afresh (the
  // plug-in writes payloadStart for video and audio packets only).
  TsPacket packet_{};
};
