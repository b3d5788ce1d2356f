// Drivers of the plug-in's exports for the fuzzers and the corpus replay.
#include "tests/support/plugin_drivers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demux/pes_header_parser.h"
#include "demux/seek.h"
#include "demux/ts_demuxer.h"
#include "host/host_extensions.h"
#include "packet/transport_packet.h"
#include "plugin/exports.h"
#include "tests/support/memory_io.h"

namespace {

// Choices taken from the end of the input, so that a transport stream used as
// a seed keeps its packets at the front. Past the start every choice is 0.
class TailChoices {
 public:
  TailChoices(const uint8_t* data, size_t size) : data_(data), end_(size) {}
  // Reads backwards from the end. Once the input is used up, end_ stays at 0 and the result is 0,
  // so no call reads before the data.
  uint8_t Byte() { return end_ ? data_[--end_] : 0; }
  uint64_t Bytes(int count) {
    uint64_t value = 0;
    // The byte nearest the end becomes the highest one: input ending in 12 34 (hex) gives 0x3412
    // for a count of 2.
    for (int i = 0; i < count; ++i) value = value << 8 | Byte();
    return value;
  }
  // Shrinks with each choice drawn, so it gives the length of the transport stream only after the
  // last choice has been taken.
  size_t Rest() const { return end_; }

 private:
  const uint8_t* data_;
  size_t end_;
};

constexpr uint8_t kSentinel = 0xA5;
// A negative value cannot be a payload offset, so finding it after a call shows that payloadStart
// was not written.
constexpr int32_t kUntouchedStart = -12345;

bool Untouched(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != kSentinel) return false;
  return true;
}

// ---- GetFileInfo --------------------------------------------------------------

std::string CheckStreams(const StreamDesc* streams, int32_t count, int32_t kind) {
  if (count < 0) return "negative stream count";
  if (count > 0 && !streams) return "stream array missing";
  for (int32_t i = 0; i < count; ++i) {
    const StreamDesc& s = streams[i];
    if (s.mediaKind != kind) return "stream of kind " + std::to_string(s.mediaKind) + " in the wrong array";
    if (s.pid < 0 || s.pid > 0x1FFF) return "stream PID " + std::to_string(s.pid) + " is not 13 bits";
    // The finiteness test is needed beside the sign test, because NaN compares false with 0 and
    // would pass as a duration.
    if (!std::isfinite(s.duration) || s.duration < 0) return "stream duration " + std::to_string(s.duration);
    // A stream keeps its place only with a first timestamp, from which its
    // start and its start relative to the program's earliest follow.
    if (s.startTime < 0) return "stream start " + std::to_string(s.startTime);
    // The program's earliest start cannot be negative, so the difference to it cannot exceed the
    // stream's own start: a start of 900 against an earliest of 300 gives 600.
    if (s.relativeStart < 0 || s.relativeStart > s.startTime)
      return "relative start " + std::to_string(s.relativeStart) + " of a stream starting at " +
             std::to_string(s.startTime);
    if (kind == kMediaVideo && s.frameCount < 0) return "frame count " + std::to_string(s.frameCount);
  }
  return "";
}

std::string CheckDescription(const MediaFileDesc& desc) {
  if (desc.formatCode != kFormatCodeTs) return "formatCode is not TS";
  if (std::u16string(desc.formatName) != u"Transport Stream") return "formatName is not Transport Stream";
  // This must precede the loop, which indexes the program array without a further null test.
  if (desc.programCount < 1 || !desc.programs) return "a description without programs";
  if (!std::isfinite(desc.duration) || desc.duration < 0) return "file duration " + std::to_string(desc.duration);
  for (int32_t p = 0; p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    if (program.videoCount + program.audioCount < 1) return "a program without streams survived";
    // CheckStreams tests a stream array's pointer before reading it, and the audio array is looked
    // at when the video array has passed, so the first problem found is the one reported.
    std::string problem = CheckStreams(program.videoStreams, program.videoCount, kMediaVideo);
    if (problem.empty()) problem = CheckStreams(program.audioStreams, program.audioCount, kMediaAudio);
    if (!problem.empty()) return "program " + std::to_string(p) + ": " + problem;
  }
  return "";
}

std::string StreamText(const StreamDesc& s) {
  char line[512];
  // Seventeen significant digits identify a double exactly, so two texts differ whenever a
  // duration or rate differs in its last bit. DriveDescribe depends on that when it compares
  // descriptions as text.
  std::snprintf(line, sizeof line,
                "  stream pid %d kind %d code %08x status %d size %ux%u rate %.17g audio %u %u %u %u bit rate %d "
                "start %lld relative %lld duration %.17g frames %d audio duration %.17g flags %u\n",
                s.pid, s.mediaKind, s.codecCode, s.probeStatus, s.videoParams[0], s.videoParams[1], s.frameRate,
                s.audioParams[0], s.audioParams[1], s.audioParams[2], s.audioParams[3], s.bitRate,
                static_cast<long long>(s.startTime), static_cast<long long>(s.relativeStart), s.duration, s.frameCount,
                s.audioDuration, s.streamFlags);
  return line;
}

// ---- Host misbehaviour ----------------------------------------------------------

class LyingIo {
 public:
  LyingIo(MemoryIo& io, const HostLies& lies)
      : inner_(io.Callbacks()), lie_(lies.lie), at_(lies.at), sizeLie_(lies.size) {}
  LyingIo(const LyingIo&) = delete;
  LyingIo& operator=(const LyingIo&) = delete;

  IoCallbacks Callbacks() {
    // Starts from the inner callbacks and puts this object in front of them. The inner table keeps
    // its own handle, which each forwarder passes on, so both this object and the MemoryIo must
    // outlive the callbacks.
    IoCallbacks io = inner_;
    io.handle = this;
    io.read = &Read;
    io.seek = &Seek;
    io.tell = &Tell;
    io.getSize = &GetSize;
    io.setReadMode = &SetReadMode;
    if (lie_ == kNoTell) io.tell = nullptr;
    if (lie_ == kNoGetSize) io.getSize = nullptr;
    if (lie_ == kNoSetReadMode) io.setReadMode = nullptr;
    return io;
  }

 private:
  static LyingIo& Of(void* handle) { return *static_cast<LyingIo*>(handle); }
  static int32_t TS_CALL Read(void* handle, void* buffer, int32_t count) {
    LyingIo& self = Of(handle);
    // The real read runs before any lie. The buffer is filled and the position moves even when the
    // caller is then told that the read failed.
    const int32_t n = self.inner_.read(self.inner_.handle, buffer, count);
    ++self.reads_;
    // A failure lasts from the chosen call onwards, while over-reporting happens at that one call:
    // with at 3, reads 3, 4 and so on fail, but only read 3 claims an extra byte.
    if (self.lie_ == kReadFails && self.reads_ >= self.at_) return -1;
    if (self.lie_ == kReadOverReports && self.reads_ == self.at_) return n + 1;
    return n;
  }
  static int32_t TS_CALL Seek(void* handle, int64_t offset, int32_t origin) {
    LyingIo& self = Of(handle);
    const int32_t result = self.inner_.seek(self.inner_.handle, offset, origin);
    // Only success is altered, and the inner position has moved by then. A real failure still
    // comes back as the inner result.
    return self.lie_ == kSeekReportsOne && result == 0 ? 1 : result;
  }
  static int64_t TS_CALL Tell(void* handle) {
    LyingIo& self = Of(handle);
    ++self.tells_;
    // Like failing reads, this persists from the chosen call on. The inner tell is skipped, so it
    // is not recorded either.
    if (self.lie_ == kTellFails && self.tells_ >= self.at_) return -1;
    return self.inner_.tell(self.inner_.handle);
  }
  static int64_t TS_CALL GetSize(void* handle) {
    LyingIo& self = Of(handle);
    const int64_t size = self.inner_.getSize(self.inner_.handle);
    return self.lie_ == kSizeLie ? self.sizeLie_ : size;
  }
  static int32_t TS_CALL SetReadMode(void* handle, int32_t mode) {
    LyingIo& self = Of(handle);
    return self.inner_.setReadMode(self.inner_.handle, mode);
  }

  IoCallbacks inner_;
  HostLie lie_;
  int32_t at_;
  int64_t sizeLie_;
  int32_t reads_ = 0;
  int32_t tells_ = 0;
};

struct Misbehaviour {
  HostLies lies;
  int32_t maxReadSize = 0;
  int shortReadAt = 0;
  int failSeekAt = 0;
  PastEndSeek pastEndSeek = PastEndSeek::kAccepted;
  int32_t failingOperation = -1;
  int32_t successesBeforeFailure = 0;
};

// One byte selects several faults at once: bits 0 and 1 an I/O limit, bits 2 to 4 a failing
// library operation, bit 5 refusal of seeks past the end, bit 7 a lie. 0x25 gives a read size
// limit, a failing DescAddStream and refused seeks. Exhausted input gives 0, a host without
// faults. Further bytes are drawn in a fixed order, so an added or moved draw changes what
// existing inputs mean.
Misbehaviour ChooseMisbehaviour(TailChoices& choices) {
  Misbehaviour m;
  uint8_t code = choices.Byte();
  switch (code & 3) {
    // Gives 1 to 4081 bytes. The added 1 matters because MemoryIo treats 0 as no limit.
    case 1: m.maxReadSize = 1 + choices.Byte() * 16; break;
    // The added 1 here and in the next case keeps the call number off 0, which would mean that no
    // call fails.
    case 2: m.shortReadAt = 1 + choices.Byte(); break;
    case 3: m.failSeekAt = 1 + choices.Byte(); break;
    default: break;
  }
  switch ((code >> 2) & 7) {
    case 1:
      m.failingOperation = kFailDescAddStream;
      m.successesBeforeFailure = choices.Byte() % 8;
      break;
    case 2:
      m.failingOperation = kFailDescAlloc;
      m.successesBeforeFailure = choices.Byte() % 4;
      break;
    case 3:
      m.failingOperation = kFailDescNewExtraData;
      m.successesBeforeFailure = choices.Byte() % 4;
      break;
    case 4:
      m.failingOperation = kFailDescCreate;
      m.successesBeforeFailure = choices.Byte() % 2;
      break;
    default: break;
  }
  if (code & 0x20) m.pastEndSeek = PastEndSeek::kRefused;
  m.lies.lie = (code & 0x80) ? static_cast<HostLie>(choices.Byte() % kLies) : kNoLie;
  // Drawn even when there is no lie, so the bytes that follow keep their place whether or not bit
  // 7 is set.
  m.lies.at = 1 + choices.Byte();
  static constexpr int64_t kSizeLies[] = {-1, 0, 100, int64_t{1} << 40, INT64_MAX, INT64_MIN, -(int64_t{1} << 40)};
  // The divisor must equal the number of entries in kSizeLies. The extra byte is drawn for this
  // lie alone.
  if (m.lies.lie == kSizeLie) m.lies.size = kSizeLies[choices.Byte() % 7];
  return m;
}

// Sets the host's faults for one run and switches the library's off again at the end.
class HostFaults {
 public:
  HostFaults(const Misbehaviour& m, MemoryIo& io) {
    io.maxReadSize = m.maxReadSize;
    io.shortReadAt = m.shortReadAt;
    io.failSeekAt = m.failSeekAt;
    io.pastEndSeek = m.pastEndSeek;
    // A negative operation means that none was chosen. The count is the number of calls that
    // succeed first, so 0 lets the very first one fail.
    if (m.failingOperation >= 0) HostFailAfter(m.failingOperation, m.successesBeforeFailure);
  }
  ~HostFaults() {
    // Resets the whole range of operations instead of the one that was set, so a fault cannot leak
    // into the next run. An operation added outside these two bounds would escape the reset.
    for (int32_t op = kFailDescCreate; op <= kFailDescNewExtraData; ++op) HostFailAfter(op, -1);
  }
  HostFaults(const HostFaults&) = delete;
  HostFaults& operator=(const HostFaults&) = delete;
};

// ---- The session ------------------------------------------------------------------

enum OpKind { kReadOne, kReadMany, kSeek, kExtraData, kIoFault, kOpKinds };

struct Op {
  // Which of the other fields count depends on the kind. The defaults describe a single read, or a
  // seek to 0 without flags, which lets PlayFile fill in just what it needs.
  OpKind kind;
  int32_t mode = 0;
  int32_t count = 1;
  int32_t flags = 0;
  int64_t target = 0;
  uint8_t pidChoice = 0;
  uint16_t rawPid = 0;
  uint8_t fault = 0;
};

int32_t ReadModeOf(uint8_t code) {
  // Bit 3 wins over bit 4. These bits come from the same byte that selects the operation: 10 is
  // kReadOne in mode 1, and 16 is kReadMany in mode -7.
  if (code & 0x08) return 1;
  return (code & 0x10) ? -7 : 0;
}

// Targets in the ranges that matter: small packet indexes, indexes around
// the file's size, times in seconds, and anything at all.
int64_t TargetOf(TailChoices& choices) {
  uint8_t scale = choices.Byte();
  switch (scale & 3) {
    // The narrow signed casts here and in the next two cases make negative targets as likely as
    // positive ones: a byte of 0xFF becomes -1.
    case 0: return static_cast<int8_t>(choices.Byte());
    case 1: return static_cast<int16_t>(choices.Bytes(2));
    // Widened to 64 bits before the multiplication, so a large 32-bit value times 1000 does not
    // overflow.
    case 2: return static_cast<int64_t>(static_cast<int32_t>(choices.Bytes(4))) * 1000;
    default: return static_cast<int64_t>(choices.Bytes(8));
  }
}

std::vector<Op> ChooseOps(TailChoices& choices) {
  std::vector<Op> ops;
  // Keeps a session to 39 operations at most, which bounds the time one input can take.
  int count = choices.Byte() % 40;
  for (int i = 0; i < count; ++i) {
    uint8_t code = choices.Byte();
    Op op{static_cast<OpKind>(code % kOpKinds)};
    switch (op.kind) {
      case kReadOne: op.mode = ReadModeOf(code); break;
      case kReadMany:
        op.mode = ReadModeOf(code);
        // Gives 1 to 1021 reads; Session::Run stops earlier when no packet is delivered.
        op.count = 1 + choices.Byte() * 4;
        break;
      case kSeek: {
        uint8_t f = choices.Byte();
        // The low four bits pass through, and they include the index and time selectors that
        // Session::Seek checks. Two more bits are placed high up, to try flags outside that group:
        // 0x31 becomes 0x80000101.
        op.flags = (f & 0x0F) | ((f & 0x10) ? static_cast<int32_t>(0x80000000u) : 0) | ((f & 0x20) ? 0x100 : 0);
        op.target = TargetOf(choices);
        break;
      }
      case kIoFault: op.fault = choices.Byte(); break;
      default: break;
    }
    if (op.kind == kReadOne || op.kind == kReadMany || op.kind == kSeek || op.kind == kExtraData) {
      op.pidChoice = choices.Byte();
      // Choices from 0xC0 up, a quarter of the byte values, form a raw 13-bit PID from five bits
      // and one more byte: 0xC1 followed by 0x00 gives 0x0100.
      if (op.pidChoice >= 0xC0) op.rawPid = static_cast<uint16_t>(((op.pidChoice & 0x1F) << 8) | choices.Byte());
    }
    ops.push_back(op);
  }
  return ops;
}

// A PID of the description most of the time, so that mode 1, time seeks and
// extra data reach their real work; otherwise any PID.
int32_t PidOf(const Op& op, const TsDemuxer& demuxer) {
  if (op.pidChoice >= 0xC0) return op.rawPid;
  // The list runs program by program, video before audio. PlayFile relies on this when it uses a
  // running stream number as pidChoice to ask for each stream's extra data.
  std::vector<int32_t> pids;
  const MediaFileDesc* desc = demuxer.description;
  for (int32_t p = 0; desc && p < desc->programCount; ++p) {
    const ProgramDesc& program = desc->programs[p];
    for (int32_t v = 0; v < program.videoCount; ++v) pids.push_back(program.videoStreams[v].pid);
    for (int32_t a = 0; a < program.audioCount; ++a) pids.push_back(program.audioStreams[a].pid);
  }
  // Without a described stream the choice itself serves as the PID; this also avoids a modulo by
  // zero.
  if (pids.empty()) return op.pidChoice;
  return pids[op.pidChoice % pids.size()];
}

class Session {
 public:
  // Without a setReadMode callback the host's mode is nobody's to check.
  Session(MemoryIo& io, const DemuxInfo& demux, DemuxHandle handle, bool modeKnown)
      : io_(io), demux_(demux), handle_(handle), packetSize_(demux.GetPacketSize(handle)), modeKnown_(modeKnown) {}

  // Has to succeed before Run is called, because it also allocates the packet buffer that the
  // reads deliver into. The size is checked first, so a wrong value cannot drive the allocation.
  std::string CheckOpen() {
    if (packetSize_ != 188 && packetSize_ != 192 && packetSize_ != 204)
      return "GetPacketSize gives " + std::to_string(packetSize_);
    if (modeKnown_ && io_.readMode != 1) return "read mode " + std::to_string(io_.readMode) + " after OpenDemux";
    buffer_.assign(static_cast<size_t>(packetSize_), 0);
    return "";
  }

  std::string Run(const Op& op, int64_t* deliveredCount = nullptr) {
    std::string problem;
    int32_t pid = PidOf(op, *static_cast<TsDemuxer*>(handle_));
    switch (op.kind) {
      case kReadOne:
      case kReadMany:
        // A batch ends at the first problem or the first read that delivers nothing. The caller's
        // counter is raised for delivered packets only, which lets PlayFile compare it with the
        // size of the file.
        for (int32_t i = 0; i < op.count && problem.empty(); ++i) {
          int32_t delivered = 0;
          problem = Read(op.mode, pid, delivered);
          if (!delivered) break;
          if (deliveredCount) ++*deliveredCount;
        }
        break;
      case kSeek: problem = Seek(op, pid); break;
      case kExtraData: problem = Extra(pid); break;
      case kIoFault: Fault(op.fault); break;
      default: break;
    }
    // The demuxer is expected to keep the host in read mode 1 from opening to closing, so this is
    // checked after each operation and not just after reads.
    if (problem.empty() && modeKnown_ && io_.readMode != 1)
      problem = "read mode " + std::to_string(io_.readMode) + " after an operation";
    return problem;
  }

 private:
  std::string Read(int32_t mode, int32_t pid, int32_t& delivered) {
    TsPacket packet;
    // The fill comes before the fields are set. It marks the reserved areas, so a stray write
    // shows afterwards unless it happens to write the same value.
    std::memset(&packet, kSentinel, sizeof packet);
    packet.data = buffer_.data();
    packet.pid = pid;
    packet.payloadStart = kUntouchedStart;
    int32_t result = demux_.ReadPacket(handle_, &packet, mode);
    if (result != 0 && result != 1) return "ReadPacket gives " + std::to_string(result);
    delivered = result;
    // The reserved fields and the data pointer are checked even when no packet came; the checks
    // behind the early return need a delivered packet.
    if (!Untouched(packet.reserved8, sizeof packet.reserved8) ||
        !Untouched(packet.reserved44, sizeof packet.reserved44))
      return "ReadPacket wrote a reserved field";
    if (packet.data != buffer_.data()) return "ReadPacket moved the data pointer";
    if (!result) return "";
    if (buffer_[0] != kSyncByte) return "a delivered packet does not begin with the sync byte";
    if (packet.pid != PacketPid(buffer_.data())) return "pid is not the packet's PID";
    if (mode == 1 && packet.pid != pid) return "mode 1 delivered PID " + std::to_string(packet.pid);
    // Packets of 192 or 204 bytes carry extra bytes around the 188 of the transport packet, so a
    // payload may not reach into those.
    const int32_t cap = packetSize_ < kTransportPacketSize ? packetSize_ : kTransportPacketSize;
    if (packet.payloadEnd > cap) return "payloadEnd " + std::to_string(packet.payloadEnd) + " past the packet";
    switch (packet.mediaKind) {
      case kMediaVideo:
      case kMediaAudio:
        // The first four bytes are the transport header. Start equal to end is allowed and means
        // an empty payload, as in a packet whose PES header fills the rest.
        if (packet.payloadStart < 4 || packet.payloadStart > packet.payloadEnd)
          return "payload " + std::to_string(packet.payloadStart) + ".." + std::to_string(packet.payloadEnd);
        break;
      case kMediaOther:
      case kMediaPrivateStream2:
        // Streams that are neither video nor audio get no payload start and no times, so the
        // marker must survive and both times must be -1.
        if (packet.payloadStart != kUntouchedStart) return "payloadStart written for a packet of another kind";
        if (packet.pts != -1 || packet.dts != -1) return "timestamps on a packet of another kind";
        break;
      default: return "mediaKind " + std::to_string(packet.mediaKind);
    }
    return "";
  }

  std::string Seek(const Op& op, int32_t pid) {
    int64_t result = demux_.SeekDemux(handle_, op.target, op.flags, pid);
    // The index bit takes precedence over the time bit, and flags of exactly 0 count as a time
    // seek. Flags 5 are thus an index seek, while 2 or 8 select neither and must give -1.
    bool byIndex = (op.flags & 4) != 0;
    bool byTime = !byIndex && (op.flags == 0 || (op.flags & 1) != 0);
    if (!byIndex && !byTime && result != -1) return "SeekDemux with flags " + std::to_string(op.flags) + " moved";
    // Read after the call, since a successful index seek returns the counter's new value. A result
    // of -1 is a legitimate refusal and is not compared.
    const int64_t counter = static_cast<const TsDemuxer*>(handle_)->packetCounter;
    if (byIndex && result != -1 && result != counter)
      return "SeekDemux by index gives " + std::to_string(result) + " with the packet counter at " +
             std::to_string(counter);
    return "";
  }

  std::string Extra(int32_t pid) {
    ExtraData* extra = demux_.GetExtraData(handle_, pid);
    // A null result is accepted, as a PID may be unknown or have no extra data.
    if (!extra) return "";
    std::string problem;
    if (extra->size < 0)
      problem = "ExtraData size " + std::to_string(extra->size);
    else if (extra->size > 0 && !extra->data)
      problem = "ExtraData without bytes";
    // Touch every byte, so that a size larger than the block shows.
    volatile uint8_t sum = 0;
    // The loop is skipped once a problem is noted, so a missing data pointer is reported and not
    // followed. The volatile sum keeps the compiler from dropping the reads.
    for (int32_t i = 0; problem.empty() && i < extra->size; ++i) sum = static_cast<uint8_t>(sum + extra->data[i]);
    // The caller owns the returned block and releases it here, also when it was found faulty.
    DescReleaseExtraData(extra);
    return problem;
  }

  void Fault(uint8_t fault) {
    // MemoryIo numbers calls from its creation, so a fault for a coming call is placed relative to
    // the current counts. With 10 reads done, a fault byte of 0x09 makes read 13 fail.
    const int reads = io_.ReadsSoFar(), seeks = io_.SeeksSoFar();
    int after = 1 + (fault >> 2);
    switch (fault & 3) {
      case 0: io_.shortReadAt = reads + after; break;
      case 1: io_.failReadAt = reads + after; break;
      case 2: io_.failSeekAt = seeks + after; break;
      // Works as a switch: the first such operation limits reads to between 4 and 256 bytes, the
      // next one lifts the limit again.
      default: io_.maxReadSize = io_.maxReadSize ? 0 : 1 + fault; break;
    }
  }

  MemoryIo& io_;
  const DemuxInfo& demux_;
  DemuxHandle handle_;
  int32_t packetSize_;
  bool modeKnown_;
  std::vector<uint8_t> buffer_;
};

// ---- The PES parser -----------------------------------------------------------------

std::string CheckParserState(const PesHeaderParser& parser) {
  // Run after each parsed packet, so that a state or length out of range is caught at the packet
  // that caused it and not when a later one uses it.
  if (parser.state < kPesCollectFixedHeader || parser.state > kPesIdle) return "parser state out of range";
  if (parser.headerBytes < 0 || parser.headerBytes > kPesMaxHeaderLength) return "headerBytes out of range";
  if (parser.headerLength < 0 || parser.headerLength > kPesMaxHeaderLength) return "headerLength out of range";
  return "";
}

// One tick of the 90 kHz clock is 1000/9 units of 100 ns. Adding 8 before the division rounds up,
// and the final 1 leaves a margin for the parser's own rounding; the bound comes to 477218588224.
constexpr int64_t kLargestTime = (static_cast<int64_t>(0xFFFFFFFEu) * 1000 + 8) / 9 + 1;
// A PTS that wrapped while its DTS did not is delivered beyond the wrap,
// within the 6 s that a PTS may lie from its DTS.
constexpr int64_t kLargestPresentationTime = kLargestTime + 60000000;

// Every framing is parsed over the 188 bytes of the transport packet, so a
// skip that reaches past those leaves the record as it was.
std::string CheckFilled(const TsPacket& before, const TsPacket& after, int32_t adaptationBytes, int32_t packetSize) {
  // Nothing of the packet is left to parse here, so the record is compared byte for byte, reserved
  // fields included.
  if (adaptationBytes >= kTransportPacketSize) {
    if (std::memcmp(&before, &after, sizeof before) != 0) return "a packet full of adaptation field was touched";
    return "";
  }
  if (!Untouched(after.reserved8, sizeof after.reserved8) || !Untouched(after.reserved44, sizeof after.reserved44))
    return "a reserved field was written";
  if (after.pts < -1 || after.pts > kLargestPresentationTime) return "timestamp " + std::to_string(after.pts);
  if (after.dts < -1 || after.dts > kLargestTime) return "timestamp " + std::to_string(after.dts);
  const int32_t cap = packetSize < kTransportPacketSize ? packetSize : kTransportPacketSize;
  if (after.payloadEnd > cap) return "payloadEnd " + std::to_string(after.payloadEnd);
  if (after.mediaKind == kMediaVideo || after.mediaKind == kMediaAudio) {
    // The payload cannot begin before the header and the adaptation field. With 7 adaptation bytes
    // the least start is 11; with 187 the sum 191 is cut to 188, where an empty payload may lie.
    const int32_t behindAdaptation = 4 + adaptationBytes < cap ? 4 + adaptationBytes : cap;
    if (after.payloadStart < behindAdaptation) return "payloadStart " + std::to_string(after.payloadStart);
    if (after.payloadStart > after.payloadEnd)
      return "payload " + std::to_string(after.payloadStart) + ".." + std::to_string(after.payloadEnd);
  } else {
    if (after.pts != -1 || after.dts != -1) return "timestamps on a packet of another kind";
    // Compared with the copy taken before the call, so the check holds whatever start the caller
    // had put in.
    if (after.payloadStart != before.payloadStart) return "payloadStart written for a packet of another kind";
  }
  return "";
}

}  // namespace

std::string DescriptionText(const MediaFileDesc& desc) {
  char line[256];
  std::snprintf(line, sizeof line, "file duration %.17g bit rate %d programs %d\n", desc.duration, desc.bitRate,
                desc.programCount);
  std::string text = line;
  // The pointer tests let this run on descriptions that CheckDescription has not seen: a missing
  // array adds no lines, whatever its count says.
  for (int32_t p = 0; desc.programs && p < desc.programCount; ++p) {
    const ProgramDesc& program = desc.programs[p];
    std::snprintf(line, sizeof line, "program %u pmt %u duration %.17g bit rate %d first audio %d\n",
                  program.programNumber, program.pmtPid, program.duration, program.bitRate, program.firstAudioPid);
    text += line;
    // Streams appear in array order, so descriptions with the same streams in another order give
    // different texts.
    for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i)
      text += StreamText(program.videoStreams[i]);
    for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i)
      text += StreamText(program.audioStreams[i]);
  }
  return text;
}

void SilenceHostLog() {
  LogSetSink([](void*, const LogChar*) {}, nullptr);
}

DescribeOutcome DescribeFile(MemoryIo& io, const HostLies& lies) {
  DescribeOutcome outcome;
  const int32_t modeBefore = io.readMode;  // without setReadMode it stays as it is anyway
  LyingIo lying(io, lies);
  MediaFileDesc* desc = GetFileInfoSupport()->GetFileInfo(lying.Callbacks());
  // Checked before the result is looked at, because the mode has to be restored even when the file
  // is rejected.
  if (io.readMode != modeBefore) outcome.problem = "GetFileInfo left the read mode at " + std::to_string(io.readMode);
  if (desc) {
    outcome.described = true;
    if (outcome.problem.empty()) outcome.problem = CheckDescription(*desc);
    // The text is built after the checks have passed. On a problem it stays empty and the streams
    // are not counted, so the arrays are walked only when their pointers have been verified.
    if (outcome.problem.empty()) outcome.text = DescriptionText(*desc);
    for (int32_t p = 0; outcome.problem.empty() && p < desc->programCount; ++p)
      outcome.streams += desc->programs[p].videoCount + desc->programs[p].audioCount;
    // The outcome holds copies of all it needs, so the description can be released on good and bad
    // results alike.
    DescRelease(desc);
  }
  return outcome;
}

// The same file over a host that accepts seeks past the end and over one that
// refuses them: the two descriptions must be the same.
std::string DriveDescribe(const uint8_t* data, size_t size) {
  DescribeOutcome accepted;
  for (PastEndSeek seek : kBothPastEndSeeks) {
    // Each pass gets its own MemoryIo, so position, call counts and read mode start equal and the
    // seek policy is the sole difference.
    MemoryIo io(std::vector<uint8_t>(data, data + size));
    io.recordCalls = false;
    io.pastEndSeek = seek;
    const DescribeOutcome outcome = DescribeFile(io);
    if (!outcome.problem.empty()) return outcome.problem;
    // Relies on kBothPastEndSeeks listing kAccepted first; otherwise the refusing pass would be
    // compared with an empty outcome.
    if (seek == PastEndSeek::kAccepted) {
      // Whether a description came at all is compared as well as its text, so a file accepted
      // under just one policy counts as a difference.
      accepted = outcome;
    } else if (outcome.described != accepted.described || outcome.text != accepted.text) {
      return "another description when seeks past the end are refused:\n" + accepted.text + "against\n" + outcome.text;
    }
  }
  return "";
}

SessionOutcome PlayFile(MemoryIo& io, const HostLies& lies) {
  SessionOutcome outcome;
  const DemuxInfo& demux = GetDemuxInfoArray()[0];
  LyingIo lying(io, lies);
  DemuxHandle handle = demux.OpenDemux(lying.Callbacks(), 0, 0, 0);
  // A file that cannot be opened is not a problem in itself: opened stays false and the caller
  // judges it.
  if (!handle) return outcome;
  outcome.opened = true;
  Session session(io, demux, handle, lies.lie != kNoSetReadMode);
  // Dividing by 188, the smallest packet size, gives an upper bound for the larger ones too. A
  // file of 1880 bytes gives 11, though it holds 10 packets of 188 or 9 of 204.
  const int32_t most = static_cast<int32_t>(io.Size() / 188 + 1);
  std::vector<Op> ops;
  Op readAll{kReadMany};
  // One read more than the limit is asked for, so that a demuxer that fails to stop at the end
  // exceeds it and is caught.
  readAll.count = most + 1;
  Op byIndex{kSeek};
  byIndex.flags = kSeekByPacketIndex;
  Op byTime{kSeek};
  byTime.flags = kSeekByTime;
  Op extra{kExtraData};
  Op readFirstStream{kReadMany};
  readFirstStream.mode = 1;
  readFirstStream.count = most + 1;
  // Reading the file through comes first, as outcome.delivered is taken from operation 0. The
  // seeks that follow aim at target 0 and so start from the end of the file.
  ops = {readAll, byIndex, byTime};
  const TsDemuxer& demuxer = *static_cast<TsDemuxer*>(handle);
  int32_t streams = 0;
  for (int32_t p = 0; demuxer.description && p < demuxer.description->programCount; ++p)
    streams += demuxer.description->programs[p].videoCount + demuxer.description->programs[p].audioCount;
  for (int32_t i = 0; i < streams; ++i) {
    extra.pidChoice = static_cast<uint8_t>(i);
    ops.push_back(extra);
  }
  // Goes back to packet index 0, so that the mode 1 read covers the file from its start. Its
  // pidChoice of 0 selects the first described stream.
  ops.push_back(byIndex);
  ops.push_back(readFirstStream);

  outcome.problem = session.CheckOpen();
  for (size_t i = 0; outcome.problem.empty() && i < ops.size(); ++i) {
    int64_t delivered = 0;
    outcome.problem = session.Run(ops[i], &delivered);
    if (outcome.problem.empty() && delivered > most)
      outcome.problem = "ReadPacket delivered more than the " + std::to_string(most) + " packets of the file";
    if (i == 0) outcome.delivered = delivered;
  }
  demux.CloseDemux(handle);
  return outcome;
}

std::string DriveSession(const uint8_t* data, size_t size) {
  TailChoices choices(data, size);
  // The faults are drawn first, then the operations, and what is left becomes the file. This order
  // is part of the input format that saved inputs depend on.
  const Misbehaviour misbehaviour = ChooseMisbehaviour(choices);
  const std::vector<Op> ops = ChooseOps(choices);
  // The length is taken after all draws, so bytes used as choices do not appear in the stream as
  // well.
  MemoryIo io(std::vector<uint8_t>(data, data + choices.Rest()));
  io.recordCalls = false;
  // Set before OpenDemux, so the numbered reads and seeks include those made while opening. The
  // object lives until after CloseDemux, so the library's faults also stay on through closing.
  HostFaults faults(misbehaviour, io);
  LyingIo lying(io, misbehaviour.lies);

  const DemuxInfo& demux = GetDemuxInfoArray()[0];
  DemuxHandle handle = demux.OpenDemux(lying.Callbacks(), 0, 0, 0);
  // Refusing the input is a valid answer, above all under injected faults, so it is not reported.
  if (!handle) return "";
  Session session(io, demux, handle, misbehaviour.lies.lie != kNoSetReadMode);
  std::string problem = session.CheckOpen();
  for (size_t i = 0; problem.empty() && i < ops.size(); ++i) {
    problem = session.Run(ops[i]);
    if (!problem.empty()) problem = "operation " + std::to_string(i) + ": " + problem;
  }
  demux.CloseDemux(handle);
  return problem;
}

std::string DriveParser(const uint8_t* data, size_t size) {
  if (size < 1) return "";
  static constexpr int32_t kSizes[] = {188, 192, 204};
  // The first byte gives both settings: 4 modulo 3 selects 192 bytes, and its bit 2 makes each
  // packet start from a fresh state.
  const int32_t packetSize = kSizes[data[0] % 3];
  const bool shared = (data[0] & 0x04) == 0;  // else every packet parses from a fresh state
  PesHeaderParser parser;
  PesHeaderParser direct;
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  // Each record is one control byte and a whole packet, 189 bytes for size 188. An incomplete
  // record at the end is ignored.
  for (size_t at = 1; at + 1 + static_cast<size_t>(packetSize) <= size; at += 1 + static_cast<size_t>(packetSize)) {
    const uint8_t c = data[at];
    std::memcpy(buffer.data(), data + at + 1, buffer.size());
    static constexpr int32_t kKinds[] = {kMediaVideo, kMediaAudio, kMediaOther, kMediaPrivateStream2};
    // Mostly what the reader passes; sometimes any count, up to past the packet.
    const int32_t adaptationBytes = (c & 0x04) ? (c >> 3) * 7 : AdaptationFieldLength(buffer.data());

    TsPacket packet;
    std::memset(&packet, kSentinel, sizeof packet);
    packet.mediaKind = kKinds[c & 3];
    packet.data = buffer.data();
    // Set to the full packet size on purpose: for 192 and 204 bytes the call has to cut it to 188,
    // which CheckFilled verifies.
    packet.payloadEnd = packetSize;
    packet.payloadStart = kUntouchedStart;
    const TsPacket before = packet;
    // A null parser asks for parsing without state from earlier packets. The local parser then
    // stays in its initial state, so the check after the call still holds.
    FillPacketFromPes(&packet, adaptationBytes, shared ? &parser : nullptr);
    std::string problem = CheckFilled(before, packet, adaptationBytes, packetSize);
    if (problem.empty()) problem = CheckParserState(parser);
    if (!problem.empty()) return "packet at " + std::to_string(at) + ": " + problem;

    // The parser on its own, over any tail of the packet.
    const int32_t skip = (c >> 3) % 16 == 15 ? packetSize : (c >> 3) % 16 * 12;
    const int32_t length = packetSize - skip;
    uint32_t pts = kNoTimestamp, dts = kNoTimestamp;
    int32_t offset = -1, payload = -1;
    // This parser keeps its state across the records whatever the shared setting, so headers split
    // over several tails get tried too. Bit 0x40 of the second byte is the transport header's
    // payload unit start indicator.
    ParsePesHeader(&direct, (c & 0x80) != 0, buffer.data() + skip, length, (buffer[1] & 0x40) != 0, &pts, &dts, &offset,
                   &payload);
    // Both outputs left at -1 mean that no payload was found. If either was written, the two must
    // describe at least one byte inside the tail: offset 9 with payload 179 just fits a length of
    // 188.
    if (offset != -1 || payload != -1) {
      if (offset < 0 || payload <= 0 || offset + payload > length)
        return "packet at " + std::to_string(at) + ": payload " + std::to_string(offset) + "+" +
               std::to_string(payload) + " of " + std::to_string(length);
    }
    problem = CheckParserState(direct);
    if (!problem.empty()) return "packet at " + std::to_string(at) + ": " + problem;
  }
  return "";
}
