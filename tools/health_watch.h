// The watcher of the plug-in's read path that `check` sets on a demuxer of
// its own: it counts every packet per PID, the scrambled ones and what the
// read path meets (copies dropped, continuity errors, sync losses, timestamp
// jumps), and, after every packet delivered, whether its PES header could be
// parsed, from the state its PID's parser was left in.
#pragma once

#include <cstdint>
#include <vector>

#include "abi/host_records.h"
#include "demux/pes_header_parser.h"
#include "demux/read_events.h"
#include "demux/ts_demuxer.h"
#include "tools/health_report.h"

class HealthWatch : public ReadEvents {
 public:
  // `io` is the file access that the demuxer reads: it tells where the file stands.
  HealthWatch(const TsDemuxer& demuxer, const IoCallbacks& io);

  void PacketRead(const uint8_t* packet) override;
  void DuplicateDropped(uint16_t pid) override;
  void ContinuityBroken(uint16_t pid, int32_t lost) override;
  void SyncLost(int32_t skipped) override;
  void TimestampJumped(uint16_t pid, TimestampStep kind) override;

  // After every packet that the read path delivered.
  void Delivered(const TsPacket& packet);
  // The report: `name`, sizes and what was found.
  HealthReport Report(const std::string& name, int64_t fileSize) const;

 private:
  struct PidState {
    bool seen = false;
    int32_t pesState = kPesIdle;  // its parser's state after its last packet delivered
    int64_t lastTime = -1;        // its last timestamp delivered
    PidHealth health;
  };

  int64_t Position() const;
  // 100 ns from the first timestamp delivered to the last one of `pid`, or of
  // any PID while `pid` (-1: none) has none; -1 before any.
  int64_t TimeNow(int32_t pid) const;
  // Counts a finding of `pid` (-1: of the file) at `offset` and keeps the
  // first few positions of each kind; jumps get their time when delivered.
  void Note(Finding kind, int32_t pid, int64_t offset, int64_t amount);

  const TsDemuxer& demuxer_;
  const IoCallbacks& io_;
  std::vector<PidState> pids_;
  int64_t packetEnd_ = 0;  // where the last block read ended: a lost sync byte's block starts there
  int64_t firstTime_ = -1;
  int64_t lastTime_ = -1;
  int64_t syncLosses_ = 0;
  int64_t bytesSkipped_ = 0;
  int64_t stoppedAt_ = -1;
  std::vector<int32_t> kept_;  // positions kept, per kind
  std::vector<FindingPosition> positions_;
  std::vector<size_t> undatedJumps_;  // in positions_: jumps of the packet being read
};
