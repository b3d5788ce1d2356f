// H.264 (ITU-T H.264 | ISO/IEC 14496-10): the sequence parameter set, with the
// frame rate from its VUI timing or, where it has none, from the timestamps of
// successive access units.
#pragma once

#include "host/codecs/frame_rate_from_timestamps.h"
#include "host/codecs/header_reader.h"
#include "host/codecs/start_code_units.h"

struct H264SpsFacts {
  VideoFacts video;  // frameRate from VUI timing, else 0.0
  bool valid = false;
};

// Reads a seq_parameter_set_rbsp() (clause 7.3.2.1.1) from a NAL unit that
// begins with its NAL header byte and still holds its emulation-prevention bytes.
H264SpsFacts ParseH264Sps(const uint8_t* nal, size_t size);

class H264Reader final : public VideoHeaderReader, private StartCodeListener {
 public:
  void Read(const EsChunk& chunk) override;
  void Finish() override;

 private:
  bool WantsUnit(uint8_t code) override;
  void OnUnit(const uint8_t* unit, size_t size, bool complete) override;
  void Settle();

  StartCodeUnits units_;
  H264SpsFacts sps_;
  FrameRateFromTimestamps timestamps_;
};
