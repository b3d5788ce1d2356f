// The extra data of a VC-1 stream: the sequence header and entry-point header
// that lead its first frame, taken from the stream's payload from the start of
// the file, handed to the host in an ExtraData record of its own library.
#include "demux/vc1_extra_data.h"

#include <cstring>
#include <memory>
#include <new>

#include "abi/description_queries.h"
#include "abi/host_libraries.h"
#include "abi/optional_host_imports.h"
#include "abi/read_mode_zero.h"
#include "demux/read_path.h"
#include "demux/seek.h"
#include "demux/ts_demuxer.h"

namespace {

constexpr uint32_t kCodecTvc1 = FourCc("TVC1");
constexpr uint32_t kCodecVc1 = FourCc("VC1 ");

// Start codes 0x00 0x00 0x01 xx (SMPTE 421M Annex E) that belong to the extra data.
constexpr uint32_t kSequenceHeaderCode = 0x0000010F;
constexpr uint32_t kEntryPointCode = 0x0000010E;

constexpr int32_t kMaxPacketsScanned = 10000;

// The first `size` payload bytes in a record and a block of the host's library;
// null when the library cannot give either.
ExtraData* MakeExtraData(const uint8_t* bytes, int32_t size) {
  ExtraData* extra = DescNewExtraData();
  if (!extra) return nullptr;
  void* copy = DescAlloc(size);
  if (!copy) {
    ReleaseExtraDataIfHostCan(extra);  // still empty: gives back only the record
    return nullptr;
  }
  std::memcpy(copy, bytes, static_cast<size_t>(size));
  extra->data = static_cast<uint8_t*>(copy);
  extra->size = size;
  return extra;
}

// Reads the PID's packets from where the file stands until a payload shows the
// end of the headers; null when none does within the bound.
ExtraData* ScanForExtraData(TsDemuxer& demuxer, const StreamDesc& stream, int32_t pid) {
  if (demuxer.packetSize <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(demuxer.packetSize)]);
  if (!buffer) return nullptr;

  TsPacket packet;
  std::memset(&packet, 0, sizeof packet);
  packet.mediaKind = stream.mediaKind;
  packet.pid = pid;
  packet.payloadEnd = demuxer.packetSize;
  packet.data = buffer.get();

  for (int32_t i = 0; i < kMaxPacketsScanned; ++i) {
    if (!ReadNextPacket(demuxer, &packet, kReadOnePid)) return nullptr;
    const int32_t start = packet.payloadStart;
    const int32_t end = packet.payloadEnd;
    if (start < 0 || end > demuxer.packetSize || end <= start) continue;
    const int32_t length = FindSequenceHeaderEnd(packet.data + start, end - start);
    if (length > 0) return MakeExtraData(packet.data + start, length);
  }
  return nullptr;
}

}  // namespace

int32_t FindSequenceHeaderEnd(const uint8_t* bytes, int32_t length) {
  if (!bytes) return 0;
  // All ones at first, so that no start code shows before three real bytes.
  uint32_t window = 0xFFFFFFFF;
  for (int32_t i = 0; i < length; ++i) {
    window = (window << 8) | bytes[i];
    if ((window & 0xFFFFFF00) == 0x00000100 && window != kSequenceHeaderCode && window != kEntryPointCode) return i - 3;
  }
  return 0;
}

ExtraData* GetStreamExtraData(TsDemuxer& demuxer, int32_t pid) {
  if (pid < 0 || pid > 0xFFFF) return nullptr;
  const StreamDesc* stream = FindStreamByPid(demuxer.description, static_cast<uint16_t>(pid));
  if (!stream || (stream->codecCode != kCodecTvc1 && stream->codecCode != kCodecVc1)) return nullptr;

  const ReadModeZero readMode(demuxer.io);
  const int64_t hostPacketIndex = demuxer.packetCounter;

  // The headers lead the stream, so the scan starts at the first packet. Both
  // repositionings also drop the parser state and the timestamp tracks.
  SeekStream(demuxer, 0, kSeekByPacketIndex, pid);
  ExtraData* extra = ScanForExtraData(demuxer, *stream, pid);
  SeekStream(demuxer, hostPacketIndex, kSeekByPacketIndex, pid);
  return extra;
}
