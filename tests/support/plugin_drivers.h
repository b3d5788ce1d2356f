// Drives the plug-in through its exports the way a careless or hostile host
// would, and checks every result against what the operations promise. Shared
// by the fuzzers (fuzz/) and by the tests that replay the fuzz corpus.
// Each driver gives "" when every promise held, else a line on the first one
// broken; the sanitizers catch the rest (bad memory, leaks, undefined code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// GetFileInfo of the bytes as a file, over a host that accepts seeks past the
// end and over one that refuses them; the descriptions are checked, compared
// and released.
std::string DriveDescribe(const uint8_t* data, size_t size);

// OpenDemux of the file, then ReadPacket / SeekDemux / GetExtraData calls and
// host misbehaviour (short reads, failing seeks, seeks past the end refused,
// failing description library)
// chosen by the input's last bytes, then CloseDemux. The bytes in front of the
// ones consumed as choices are the file.
std::string DriveSession(const uint8_t* data, size_t size);

// ParsePesHeader and FillPacketFromPes over the input cut into packets: the
// first byte chooses the framing (188, 192, 204), every packet is preceded by
// one byte that chooses its media kind and adaptation byte count.
std::string DriveParser(const uint8_t* data, size_t size);

class MemoryIo;

// Callback results that a careless host gives, on top of the faults that
// MemoryIo injects: a size that is not the file's, positions of -1 from the
// `at`-th tell on, reads of -1 from the `at`-th read on, the `at`-th read
// reporting one byte more than it delivered, seeks that report 1 although
// they moved; or no tell, getSize or setReadMode callback at all.
enum HostLie : int32_t {
  kNoLie,
  kSizeLie,
  kTellFails,
  kReadFails,
  kReadOverReports,
  kSeekReportsOne,
  kNoTell,
  kNoGetSize,
  kNoSetReadMode,
  kLies
};
struct HostLies {
  HostLie lie = kNoLie;
  int32_t at = 0;
  int64_t size = 0;  // what getSize gives under kSizeLie
};

struct MediaFileDesc;

// Every figure of a description that a host shows, one line per program and
// per stream, doubles in full: equal texts mean equal descriptions.
std::string DescriptionText(const MediaFileDesc& desc);

// GetFileInfo over a prepared host file; the description is checked and released.
struct DescribeOutcome {
  bool described = false;
  int32_t streams = 0;  // video and audio streams of all programs
  std::string text;     // DescriptionText of the description
  std::string problem;
};
DescribeOutcome DescribeFile(MemoryIo& io, const HostLies& lies = {});

// A whole session over a prepared host file: OpenDemux; every packet in mode
// 0; a seek to packet index 0 and one to time 0 in the first stream's clock;
// the extra data of every stream; every packet of the first stream in mode 1;
// CloseDemux. A read loop that delivers more packets than the file holds is a
// broken promise (a hang, in a host that reads until the end).
struct SessionOutcome {
  bool opened = false;
  int64_t delivered = 0;  // packets of the mode 0 pass
  std::string problem;
};
SessionOutcome PlayFile(MemoryIo& io, const HostLies& lies = {});

// The stdout table dumps and the log lines of the plug-in cost time and say
// nothing to a fuzzer: sends the log to nowhere.
void SilenceHostLog();
