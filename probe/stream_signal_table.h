// Streams that the PMT's stream_type alone does not name, and the row of the
// stream-type table that describes them: DVB carries AC-3 and DTS as private
// PES data (stream_type 0x06) marked by a descriptor of its ES_info loop
// (ETSI EN 300 468 Annexes D and G, or a registration descriptor), and
// Blu-ray carries DTS as stream_type 0x82 in a program registered "HDMV".
#pragma once

#include <cstddef>
#include <cstdint>

// The descriptor loop of the PMT that carries a signal.
enum class SignalLoop : uint8_t {
  kStreamInfo,   // the stream's own ES_info loop
  kProgramInfo,  // the program_info loop of the stream's program
};

struct StreamSignal {
  uint8_t streamType;  // the stream_type of the PMT entry
  SignalLoop loop;
  uint8_t descriptorTag;
  // format_identifier of a registration descriptor (tag 0x05), four ASCII
  // characters; "" where the tag alone signals.
  char formatIdentifier[5];
  uint8_t describedAs;  // the stream_type of the stream-type table row that describes the stream
};

constexpr size_t kStreamSignalCount = 7;
extern const StreamSignal StreamSignalTable[kStreamSignalCount];

// One descriptor as the decoded PMT holds it: `length` bytes of body at `body`.
struct DescriptorBytes {
  uint8_t tag;
  uint8_t length;
  const uint8_t* body;
};

// The first row for which this descriptor, standing in `loop`, signals a
// stream of `streamType`; null when it signals nothing for it.
const StreamSignal* FindStreamSignal(uint8_t streamType, SignalLoop loop, const DescriptorBytes& descriptor);

// stream_type 0x82 that no "HDMV" registration signals: DTS in the files of
// some muxers, SCTE-27 subtitles in ATSC. The PMT handler describes it by the
// DTS row until its first PES payload decides (dts_payload_check.h).
constexpr uint8_t kUnregisteredDtsType = 0x82;
constexpr uint8_t kDtsRowType = 0x8A;
