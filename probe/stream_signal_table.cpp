// The signals of AC-3 and DTS outside the stream-type table.
#include "probe/stream_signal_table.h"

#include <cstring>

namespace {

constexpr uint8_t kPrivatePes = 0x06;       // ISO/IEC 13818-1 Table 2-34, private PES data
constexpr uint8_t kHdmvDtsType = kUnregisteredDtsType;  // DTS in a Blu-ray (HDMV) program
constexpr uint8_t kAc3Row = 0x81;           // the "AC3 " row of the stream-type table
constexpr uint8_t kDtsRow = kDtsRowType;    // the "DTS " row
constexpr uint8_t kRegistrationTag = 0x05;  // ISO/IEC 13818-1 2.6.8
constexpr uint8_t kAc3Tag = 0x6A;           // ETSI EN 300 468 Annex D
constexpr uint8_t kDtsTag = 0x7B;           // ETSI EN 300 468 Annex G
constexpr size_t kFormatIdentifierBytes = 4;

constexpr SignalLoop kStreamInfo = SignalLoop::kStreamInfo;
constexpr SignalLoop kProgramInfo = SignalLoop::kProgramInfo;

bool Signals(const StreamSignal& signal, const DescriptorBytes& descriptor) {
  if (descriptor.tag != signal.descriptorTag) return false;
  if (signal.formatIdentifier[0] == '\0') return true;
  // A registration body shorter than its format_identifier registers nothing.
  return descriptor.body && descriptor.length >= kFormatIdentifierBytes &&
         std::memcmp(descriptor.body, signal.formatIdentifier, kFormatIdentifierBytes) == 0;
}

}  // namespace

const StreamSignal StreamSignalTable[kStreamSignalCount] = {
    {kPrivatePes, kStreamInfo, kAc3Tag, "", kAc3Row},
    {kPrivatePes, kStreamInfo, kRegistrationTag, "AC-3", kAc3Row},
    {kPrivatePes, kStreamInfo, kDtsTag, "", kDtsRow},
    // DTS1, DTS2 and DTS3 register DTS frames of 512, 1024 and 2048 samples.
    {kPrivatePes, kStreamInfo, kRegistrationTag, "DTS1", kDtsRow},
    {kPrivatePes, kStreamInfo, kRegistrationTag, "DTS2", kDtsRow},
    {kPrivatePes, kStreamInfo, kRegistrationTag, "DTS3", kDtsRow},
    {kHdmvDtsType, kProgramInfo, kRegistrationTag, "HDMV", kDtsRow},
};

const StreamSignal* FindStreamSignal(uint8_t streamType, SignalLoop loop, const DescriptorBytes& descriptor) {
  for (const StreamSignal& signal : StreamSignalTable)
    if (signal.streamType == streamType && signal.loop == loop && Signals(signal, descriptor)) return &signal;
  return nullptr;
}
