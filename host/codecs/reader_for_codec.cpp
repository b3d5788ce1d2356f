// The codec codes are those of the stream-type table; "H264" and "VC1 " are
// read like "T264" and "TVC1".
#include "host/codecs/reader_for_codec.h"

#include <new>

#include "abi/host_records.h"
#include "host/codecs/audio_syntaxes.h"
#include "host/codecs/h264_sps.h"
#include "host/codecs/mpeg4_vol.h"
#include "host/codecs/mpeg_video.h"
#include "host/codecs/vc1_sequence.h"

// Maps codec codes to new header readers, and tells without building one whether a code is
// readable. Probe() asks ReadsVideoCode() or ReadsAudioCode() first and refuses other codes, so a
// null from the factories then means that memory ran out. Each pair must list the same codes.
std::unique_ptr<VideoHeaderReader> MakeVideoReader(uint32_t codecCode) {
  switch (codecCode) {
    // One reader serves both: a sequence extension behind the sequence header marks MPEG-2.
    case FourCc("MP1V"):
    case FourCc("MP2V"): return std::unique_ptr<VideoHeaderReader>(new (std::nothrow) MpegVideoReader);
    case FourCc("T264"):
    case FourCc("H264"): return std::unique_ptr<VideoHeaderReader>(new (std::nothrow) H264Reader);
    case FourCc("MP4V"): return std::unique_ptr<VideoHeaderReader>(new (std::nothrow) Mpeg4VolReader);
    case FourCc("TVC1"):
    case FourCc("VC1 "): return std::unique_ptr<VideoHeaderReader>(new (std::nothrow) Vc1Reader);
    default: return nullptr;
  }
}

std::unique_ptr<AudioHeaderReader> MakeAudioReader(uint32_t codecCode) {
  const FrameSyntax* syntax = nullptr;
  switch (codecCode) {
    // Version and layer are read from each frame header, so both codes share one syntax.
    case FourCc("MP1A"):
    case FourCc("MP2A"): syntax = &MpegAudioSyntax(); break;
    case FourCc("TAAC"): syntax = &AdtsSyntax(); break;
    case FourCc("AC3 "): syntax = &Ac3Syntax(); break;
    case FourCc("DTS "): syntax = &DtsSyntax(); break;
    default: return nullptr;
  }
  return std::unique_ptr<AudioHeaderReader>(new (std::nothrow) AudioFrameReader(*syntax));
}

// A code listed here but not in MakeVideoReader() would make Probe() return 0 with nothing
// written, not kProbeRefused.
bool ReadsVideoCode(uint32_t codecCode) {
  switch (codecCode) {
    case FourCc("MP1V"):
    case FourCc("MP2V"):
    case FourCc("T264"):
    case FourCc("H264"):
    case FourCc("MP4V"):
    case FourCc("TVC1"):
    case FourCc("VC1 "): return true;
    default: return false;
  }
}

// A code missing here is refused before Probe() reaches MakeAudioReader().
bool ReadsAudioCode(uint32_t codecCode) {
  switch (codecCode) {
    case FourCc("MP1A"):
    case FourCc("MP2A"):
    case FourCc("TAAC"):
    case FourCc("AC3 "):
    case FourCc("DTS "): return true;
    default: return false;
  }
}
