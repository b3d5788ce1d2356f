// Drives the plug-in through its exports the way a careless or hostile host
// would, and checks every result against what the operations promise. Shared
// by the fuzzers (fuzz/) and by the tests that replay the fuzz corpus.
// Each driver gives "" when every promise held, else a line on the first one
// broken; the sanitizers catch the rest (bad memory, leaks, undefined code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// GetFileInfo of the bytes as a file; the description is checked and released.
std::string DriveDescribe(const uint8_t* data, size_t size);

// OpenDemux of the file, then ReadPacket / SeekDemux / GetExtraData calls and
// host misbehaviour (short reads, failing seeks, failing description library)
// chosen by the input's last bytes, then CloseDemux. The bytes in front of the
// ones consumed as choices are the file.
std::string DriveSession(const uint8_t* data, size_t size);

// ParsePesHeader and FillPacketFromPes over the input cut into packets: the
// first byte chooses the framing (188, 192, 204), every packet is preceded by
// one byte that chooses its media kind and adaptation byte count.
std::string DriveParser(const uint8_t* data, size_t size);

// The stdout table dumps and the log lines of the plug-in cost time and say
// nothing to a fuzzer: sends the log to nowhere.
void SilenceHostLog();
