// Transport stream bytes for tests.
#include "tests/support/ts_builder.h"

#include <algorithm>
#include <stdexcept>

// Builds transport streams in layers: tables become sections and elementary data becomes PES
// packets, both are cut into packet payloads, and Packet frames each one and appends it to the
// shared byte buffer. Packet also keeps one continuity counter per PID, so the order of calls
// decides the counters. Repeat, Raw and Junk append bytes directly and leave those counters alone.
// Packets made by Packet or Repeat are numbered in order of appending, and that number is what
// Repeat and DamageSync take. Length deltas and overrides change the declared fields while the
// real bytes stay whole, which yields malformed input on purpose.
uint32_t Crc32Mpeg(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    // The most significant bit goes first, and the register is neither reflected nor inverted at
    // the end, as MPEG sections require.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

namespace {

void Put16(ByteVector& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void AppendDescriptors(ByteVector& out, const std::vector<Descriptor>& descriptors) {
  for (const Descriptor& d : descriptors) {
    out.push_back(d.tag);
    // The delta alters only the declared length; the whole body still follows. A 4-byte body with
    // delta 3 declares 7.
    out.push_back(static_cast<uint8_t>(static_cast<int>(d.body.size()) + d.lengthDelta));
    out.insert(out.end(), d.body.begin(), d.body.end());
  }
}

size_t DescriptorsLength(const std::vector<Descriptor>& descriptors) {
  size_t n = 0;
  // Counts the bytes really written, tag and length byte included, and ignores lengthDelta, so a
  // lying descriptor does not disturb the length of the loop around it.
  for (const Descriptor& d : descriptors) n += 2 + d.body.size();
  return n;
}

// Fills in section_length and the CRC of a long-form section whose bytes from
// table_id on are in `section` (CRC not yet appended).
ByteVector FinishSection(ByteVector section, int lengthDelta) {
  // section_length leaves out the three bytes up to and including itself but counts the CRC. A PAT
  // with one program has 12 bytes here, giving 12 - 3 + 4 = 13.
  const size_t sectionLength = section.size() - 3 + 4;
  section[1] = static_cast<uint8_t>((section[1] & 0xF0) | ((sectionLength >> 8) & 0x0F));
  section[2] = static_cast<uint8_t>(sectionLength);
  const uint32_t crc = Crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
  // The false length is written after the CRC was computed over the true one, so with a nonzero
  // delta the stored CRC no longer matches the section bytes.
  if (lengthDelta != 0) {
    const int lied = static_cast<int>(sectionLength) + lengthDelta;
    section[1] = static_cast<uint8_t>((section[1] & 0xF0) | ((lied >> 8) & 0x0F));
    section[2] = static_cast<uint8_t>(lied);
  }
  return section;
}

}  // namespace

ByteVector PatSection(const std::vector<PatEntry>& programs, uint16_t transportStreamId, uint8_t version,
                      int lengthDelta) {
  ByteVector s = {0x00, 0xB0, 0x00};
  Put16(s, transportStreamId);
  // The version sits in bits 1 to 5 between the reserved bits and current_next_indicator, which is
  // set: version 3 gives 0xC7.
  s.push_back(static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)));
  s.push_back(0x00);  // section_number
  s.push_back(0x00);  // last_section_number
  for (const PatEntry& e : programs) {
    Put16(s, e.programNumber);
    // The three reserved bits above the 13-bit PID are set, so PID 0x100 is written as 0xE100.
    Put16(s, static_cast<uint16_t>(0xE000 | (e.pid & 0x1FFF)));
  }
  return FinishSection(std::move(s), lengthDelta);
}

ByteVector PmtSection(uint16_t programNumber, uint16_t pcrPid, const std::vector<PmtStream>& streams,
                      const std::vector<Descriptor>& programDescriptors, uint8_t version, int lengthDelta) {
  ByteVector s = {0x02, 0xB0, 0x00};
  Put16(s, programNumber);
  s.push_back(static_cast<uint8_t>(0xC1 | ((version & 0x1F) << 1)));
  s.push_back(0x00);
  s.push_back(0x00);
  Put16(s, static_cast<uint16_t>(0xE000 | (pcrPid & 0x1FFF)));
  Put16(s, static_cast<uint16_t>(0xF000 | DescriptorsLength(programDescriptors)));
  AppendDescriptors(s, programDescriptors);
  for (const PmtStream& stream : streams) {
    s.push_back(stream.streamType);
    Put16(s, static_cast<uint16_t>(0xE000 | (stream.pid & 0x1FFF)));
    // Only the declared ES info length is shifted; the descriptors are written in full. The mask
    // below wraps negative results: no descriptors with delta -1 declares 0xFFF.
    const int infoLength = static_cast<int>(DescriptorsLength(stream.descriptors)) + stream.infoLengthDelta;
    Put16(s, static_cast<uint16_t>(0xF000 | (infoLength & 0x0FFF)));
    AppendDescriptors(s, stream.descriptors);
  }
  return FinishSection(std::move(s), lengthDelta);
}

// Spreads 33 bits over five bytes as 3, 15 and 15 bits, each group closed by a marker bit; higher
// bits are dropped. Prefix 2 with 90000 ticks gives 21 00 05 BF 21 in hex.
void PutTimestamp(uint8_t* out, uint8_t prefix, uint64_t ticks) {
  out[0] = static_cast<uint8_t>((prefix << 4) | (((ticks >> 30) & 0x07) << 1) | 1);
  out[1] = static_cast<uint8_t>(ticks >> 22);
  out[2] = static_cast<uint8_t>((((ticks >> 15) & 0x7F) << 1) | 1);
  out[3] = static_cast<uint8_t>(ticks >> 7);
  out[4] = static_cast<uint8_t>(((ticks & 0x7F) << 1) | 1);
}

PesBuilder& PesBuilder::PayloadBytes(size_t count) {
  payload_.resize(count);
  // Values run from 0x10 to 0xEF and then start over. Without a zero byte the payload cannot
  // imitate a start code.
  for (size_t i = 0; i < count; ++i) payload_[i] = static_cast<uint8_t>(0x10 + i % 0xE0);
  return *this;
}

ByteVector PesBuilder::Build() const {
  // The two flag bits are 2 for a PTS alone and 3 for both; a DTS without a PTS is left out. An
  // override changes just these bits, not the timestamp fields that follow.
  const uint8_t flags = flagsOverride_ >= 0 ? static_cast<uint8_t>(flagsOverride_)
                                            : static_cast<uint8_t>((hasPts_ ? 2 : 0) | (hasPts_ && hasDts_ ? 1 : 0));
  ByteVector optional;
  if (hasPts_) {
    uint8_t field[5];
    PutTimestamp(field, hasDts_ ? 0x3 : 0x2, pts_);
    optional.insert(optional.end(), field, field + 5);
  }
  if (hasPts_ && hasDts_) {
    uint8_t field[5];
    PutTimestamp(field, 0x1, dts_);
    optional.insert(optional.end(), field, field + 5);
  }
  optional.insert(optional.end(), static_cast<size_t>(headerStuffing_), 0xFF);

  ByteVector pes = {0x00, 0x00, 0x01, streamId_, 0x00, 0x00, 0x80, static_cast<uint8_t>(flags << 6)};
  // Counts timestamps and stuffing: both timestamps plus 2 stuffing bytes give 12. An override
  // leaves the actual header bytes as they are.
  pes.push_back(headerDataLengthOverride_ >= 0 ? static_cast<uint8_t>(headerDataLengthOverride_)
                                               : static_cast<uint8_t>(optional.size()));
  pes.insert(pes.end(), optional.begin(), optional.end());
  pes.insert(pes.end(), payload_.begin(), payload_.end());

  // The length counts what follows the first six bytes. In real mode a PES of up to 65541 bytes
  // states its size; a longer one keeps 0, the value for an unbounded packet.
  size_t length = 0;
  if (lengthMode_ == kExplicit)
    length = packetLength_;
  else if (lengthMode_ == kReal && pes.size() - 6 <= 0xFFFF)
    length = pes.size() - 6;
  pes[4] = static_cast<uint8_t>(length >> 8);
  pes[5] = static_cast<uint8_t>(length);
  return pes;
}

TsBuilder& TsBuilder::Packet(const PacketFields& fields) {
  uint8_t packet[188];
  std::fill(packet, packet + 188, 0xFF);
  // A PID seen for the first time starts at 0. An explicit counter on a packet with payload also
  // moves the sequence, so 15 is followed by 0; a packet without payload leaves it untouched.
  int& cc = continuity_[fields.pid];
  const int counter = fields.continuityCounter >= 0 ? fields.continuityCounter : cc;
  if (fields.hasPayload) cc = (counter + 1) & 0x0F;

  int adaptation = fields.adaptationLength;
  // The discontinuity flag lives in the byte after the length, so the adaptation field needs at
  // least that one byte.
  if (fields.discontinuity && adaptation < 1) adaptation = 1;
  if (fields.fillWithStuffing) {
    const int room = 184 - static_cast<int>(fields.payload.size());
    if (room < 0) throw std::invalid_argument("payload does not fit the packet");
    // The length byte itself uses one byte of the room. A payload of 184 needs no field, 183 gets
    // a field of length 0, and 100 gets length 83. This replaces any requested length.
    adaptation = room == 0 ? -1 : room - 1;
  }
  packet[0] = 0x47;
  packet[1] = static_cast<uint8_t>((fields.payloadUnitStart ? 0x40 : 0) | ((fields.pid >> 8) & 0x1F));
  packet[2] = static_cast<uint8_t>(fields.pid);
  packet[3] = static_cast<uint8_t>(((fields.scrambling & 3) << 6) | (adaptation >= 0 ? 0x20 : 0) |
                                   (fields.hasPayload ? 0x10 : 0) | (counter & 0x0F));
  size_t at = 4;
  if (adaptation >= 0) {
    packet[4] = static_cast<uint8_t>(adaptation);
    // No flags but discontinuity_indicator; the rest is stuffing.
    if (adaptation > 0) packet[5] = fields.discontinuity ? 0x80 : 0x00;
    // An oversized length is still written to the packet as given, but the payload position stops
    // at the packet end, so length 200 leaves no payload bytes.
    at = std::min<size_t>(188, 5 + static_cast<size_t>(adaptation));
  }
  const size_t n = std::min(fields.payload.size(), 188 - at);
  std::copy(fields.payload.begin(), fields.payload.begin() + static_cast<std::ptrdiff_t>(n), packet + at);

  if (packetSize_ == 192) bytes_.insert(bytes_.end(), {0x00, 0x00, 0x00, 0x00});
  // Recorded after the 4-byte prefix of 192-byte framing, so the offset points at the sync byte in
  // every framing.
  syncOffsets_.push_back(bytes_.size());
  bytes_.insert(bytes_.end(), packet, packet + 188);
  if (packetSize_ == 204) bytes_.insert(bytes_.end(), 16, 0x00);
  return *this;
}

TsBuilder& TsBuilder::Section(uint16_t pid, const ByteVector& section) {
  ByteVector data = {0x00};  // pointer_field
  data.insert(data.end(), section.begin(), section.end());
  // The pointer field takes one byte of the first packet: a 200-byte section makes pieces of 184
  // and 17. Bytes after a short last piece keep the 0xFF fill, which counts as section padding.
  for (size_t at = 0; at < data.size(); at += 184) {
    PacketFields fields;
    fields.pid = pid;
    fields.payloadUnitStart = at == 0;
    fields.payload.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 184)));
    Packet(fields);
  }
  return *this;
}

TsBuilder& TsBuilder::Pes(uint16_t pid, const PesBuilder& pesBuilder, int firstPacketBytes, int adaptationLength) {
  for (const PacketFields& fields : PesPackets(pid, pesBuilder, firstPacketBytes, adaptationLength)) Packet(fields);
  return *this;
}

// Appends nothing and sets no counters; those are given when Packet takes the fields, so runs can
// be mixed first.
std::vector<PacketFields> TsBuilder::PesPackets(uint16_t pid, const PesBuilder& pesBuilder, int firstPacketBytes,
                                                int adaptationLength) {
  std::vector<PacketFields> packets;
  const ByteVector pes = pesBuilder.Build();
  size_t at = 0;
  bool first = true;
  while (at < pes.size() || first) {
    PacketFields fields;
    fields.pid = pid;
    fields.payloadUnitStart = first;
    size_t room = 184;
    if (first && adaptationLength >= 0) {
      fields.adaptationLength = adaptationLength;
      // From 183 on, the adaptation field fills the packet, and the first packet then marks the
      // unit start without carrying PES bytes.
      room = adaptationLength >= 183 ? 0 : 183 - static_cast<size_t>(adaptationLength);
    }
    size_t take = std::min(room, pes.size() - at);
    if (first && firstPacketBytes > 0) take = std::min(take, static_cast<size_t>(firstPacketBytes));
    fields.payload.assign(pes.begin() + static_cast<std::ptrdiff_t>(at),
                          pes.begin() + static_cast<std::ptrdiff_t>(at + take));
    if (fields.adaptationLength < 0 && take < 184) fields.fillWithStuffing = true;
    // Widens the requested field to cover the shortfall, because PES data cannot be padded at its
    // end. Adaptation 10 leaves room for 173; taking 20 raises it to 163, and 5 + 163 + 20 = 188.
    if (fields.adaptationLength >= 0 && take < room) fields.adaptationLength += static_cast<int>(room - take);
    packets.push_back(fields);
    at += take;
    first = false;
  }
  return packets;
}

// Takes one packet from each run per round and skips exhausted runs: runs of 3 and 1 packets come
// out as A0, B0, A1, A2.
TsBuilder& TsBuilder::Interleave(const std::vector<std::vector<PacketFields>>& runs) {
  for (size_t i = 0;; ++i) {
    bool any = false;
    for (const std::vector<PacketFields>& run : runs) {
      if (i >= run.size()) continue;
      Packet(run[i]);
      any = true;
    }
    if (!any) return *this;
  }
}

TsBuilder& TsBuilder::NullPackets(int count) {
  for (int i = 0; i < count; ++i) {
    PacketFields fields;
    fields.pid = 0x1FFF;
    Packet(fields);
  }
  return *this;
}

// These bytes get no sync offset, so packet indexes do not shift, even if they contain whole
// packets.
TsBuilder& TsBuilder::Raw(const ByteVector& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

TsBuilder& TsBuilder::Junk(int count) {
  for (int i = 0; i < count; ++i)
    bytes_.push_back(static_cast<uint8_t>(0xA5 ^ (i * 37)) == 0x47 ? 0x48 : static_cast<uint8_t>(0xA5 ^ (i * 37)));
  return *this;
}

TsBuilder& TsBuilder::Repeat(int index) {
  const size_t start = SyncOffset(index);
  const size_t prefix = packetSize_ == 192 ? 4 : 0;
  const size_t trailer = packetSize_ == 204 ? 16 : 0;
  // Copied out first, since inserting a vector's own range into itself is undefined. The duplicate
  // keeps its continuity counter and gets an index of its own.
  const ByteVector copy(bytes_.begin() + static_cast<std::ptrdiff_t>(start - prefix),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(start + 188 + trailer));
  syncOffsets_.push_back(bytes_.size() + prefix);
  bytes_.insert(bytes_.end(), copy.begin(), copy.end());
  return *this;
}

TsBuilder& TsBuilder::DamageSync(int index) {
  // An index out of range throws. The offset stays listed, so later packets keep their indexes.
  bytes_.at(syncOffsets_.at(static_cast<size_t>(index))) = 0x00;
  return *this;
}
