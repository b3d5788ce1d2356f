// Builds transport stream bytes for tests: packets with any header flags,
// adaptation fields with stuffing, PAT/PMT sections with a correct CRC-32
// (spanning packets when long), PES packets with PTS/DTS and headers split
// across packets, null packets, junk, damaged sync bytes, and the three
// framings (188, 192 with a 4-byte prefix, 204 with 16 trailing bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

using ByteVector = std::vector<uint8_t>;

// ISO/IEC 13818-1 Annex A CRC-32 (polynomial 0x04C11DB7, no reflection).
uint32_t Crc32Mpeg(const uint8_t* data, size_t length);

struct Descriptor {
  uint8_t tag;
  ByteVector body;
  int lengthDelta = 0;  // added to descriptor_length: a descriptor that lies about its body
};

struct PatEntry {
  uint16_t programNumber;
  uint16_t pid;
};

struct PmtStream {
  uint8_t streamType;
  uint16_t pid;
  std::vector<Descriptor> descriptors = {};
  int infoLengthDelta = 0;  // added to ES_info_length: a loop cut short or running on
};

// PSI sections with the CRC filled in. `lengthDelta` is added to the
// section_length field after the CRC was computed (a length that lies).
ByteVector PatSection(const std::vector<PatEntry>& programs, uint16_t transportStreamId = 1, uint8_t version = 0,
                      int lengthDelta = 0);
ByteVector PmtSection(uint16_t programNumber, uint16_t pcrPid, const std::vector<PmtStream>& streams,
                      const std::vector<Descriptor>& programDescriptors = {}, uint8_t version = 0, int lengthDelta = 0);

// Encodes a 33-bit PTS/DTS field with its 4-bit prefix and marker bits.
void PutTimestamp(uint8_t* out, uint8_t prefix, uint64_t ticks);

class PesBuilder {
 public:
  PesBuilder& StreamId(uint8_t id) {
    streamId_ = id;
    return *this;
  }
  PesBuilder& Pts(uint64_t ticks) {
    pts_ = ticks;
    hasPts_ = true;
    return *this;
  }
  PesBuilder& Dts(uint64_t ticks) {
    dts_ = ticks;
    hasDts_ = true;
    return *this;
  }
  // PES_packet_length: by default the real length (0 when it does not fit);
  // Unbounded() writes 0, PacketLength() writes the given value.
  PesBuilder& Unbounded() {
    lengthMode_ = kZero;
    return *this;
  }
  PesBuilder& PacketLength(uint16_t value) {
    lengthMode_ = kExplicit;
    packetLength_ = value;
    return *this;
  }
  // PTS_DTS_flags written as given (0..3) whatever timestamps are present.
  PesBuilder& PtsDtsFlags(uint8_t flags) {
    flagsOverride_ = flags;
    return *this;
  }
  // Extra stuffing bytes (0xFF) after the timestamps, counted in PES_header_data_length.
  PesBuilder& HeaderStuffing(int count) {
    headerStuffing_ = count;
    return *this;
  }
  // PES_header_data_length written as given, whatever the header holds.
  PesBuilder& HeaderDataLength(uint8_t value) {
    headerDataLengthOverride_ = value;
    return *this;
  }
  PesBuilder& Payload(ByteVector bytes) {
    payload_ = std::move(bytes);
    return *this;
  }
  // `count` bytes of a repeating pattern that holds no 0x00 0x00 0x01 start code.
  PesBuilder& PayloadBytes(size_t count);

  ByteVector Build() const;

 private:
  enum LengthMode { kReal, kZero, kExplicit };
  uint8_t streamId_ = 0xE0;
  uint64_t pts_ = 0, dts_ = 0;
  bool hasPts_ = false, hasDts_ = false;
  LengthMode lengthMode_ = kReal;
  uint16_t packetLength_ = 0;
  int flagsOverride_ = -1;
  int headerStuffing_ = 0;
  int headerDataLengthOverride_ = -1;
  ByteVector payload_;
};

struct PacketFields {
  uint16_t pid = 0x1FFF;
  bool payloadUnitStart = false;
  ByteVector payload;             // padded with 0xFF to fill the packet when short
  int adaptationLength = -1;      // -1: no adaptation field; else adaptation_field_length
  bool hasPayload = true;         // adaptation_field_control bit 0x10
  int continuityCounter = -1;     // -1: the next one for the PID
  bool fillWithStuffing = false;  // grow the adaptation field so the payload ends the packet exactly
  uint8_t scrambling = 0;         // transport_scrambling_control, 0 to 3
  bool discontinuity = false;     // discontinuity_indicator set (makes an adaptation field when there is none)
};

class TsBuilder {
 public:
  explicit TsBuilder(int packetSize = 188) : packetSize_(packetSize) {}

  TsBuilder& Packet(const PacketFields& fields);
  // A section (pointer_field 0) over as many packets as it needs.
  TsBuilder& Section(uint16_t pid, const ByteVector& section);
  TsBuilder& Pat(const std::vector<PatEntry>& programs, uint16_t transportStreamId = 1) {
    return Section(0, PatSection(programs, transportStreamId));
  }
  TsBuilder& Pmt(uint16_t pmtPid, uint16_t programNumber, uint16_t pcrPid, const std::vector<PmtStream>& streams,
                 const std::vector<Descriptor>& programDescriptors = {}) {
    return Section(pmtPid, PmtSection(programNumber, pcrPid, streams, programDescriptors));
  }
  // A PES packet over as many transport packets as it needs; the last one is
  // completed with adaptation-field stuffing. `firstPacketBytes` > 0 puts only
  // that many PES bytes into the first packet (a header split across packets);
  // `adaptationLength` >= 0 gives the first packet an adaptation field.
  TsBuilder& Pes(uint16_t pid, const PesBuilder& pes, int firstPacketBytes = 0, int adaptationLength = -1);
  // The packets that Pes() appends, for a caller that interleaves them.
  static std::vector<PacketFields> PesPackets(uint16_t pid, const PesBuilder& pes, int firstPacketBytes = 0,
                                              int adaptationLength = -1);
  // One packet of each run in turn until every run is used up, as broadcast
  // multiplexers interleave PIDs packet by packet.
  TsBuilder& Interleave(const std::vector<std::vector<PacketFields>>& runs);
  TsBuilder& NullPackets(int count);
  // Raw bytes between packets, outside the framing. Junk() makes bytes that hold no 0x47.
  TsBuilder& Raw(const ByteVector& bytes);
  TsBuilder& Junk(int count);
  // Sets the sync byte of packet `index` (counted from 0 among packets built) to 0x00.
  TsBuilder& DamageSync(int index);
  // Appends a copy of packet `index`, its framing bytes included: the same
  // PID, continuity_counter and bytes, as a duplicate packet is sent.
  TsBuilder& Repeat(int index);

  int PacketCount() const { return static_cast<int>(syncOffsets_.size()); }
  // File offset of the sync byte of packet `index`.
  size_t SyncOffset(int index) const { return syncOffsets_.at(static_cast<size_t>(index)); }
  ByteVector Bytes() const { return bytes_; }

 private:
  int packetSize_;
  ::ByteVector bytes_;
  std::vector<size_t> syncOffsets_;
  std::map<uint16_t, int> continuity_;
};
