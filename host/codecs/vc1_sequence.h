// VC-1 (SMPTE 421M) advanced profile: the sequence header, with the frame rate
// from its display extension or, where it has none, from the timestamps of
// successive access units.
#pragma once

#include "host/codecs/frame_rate_from_timestamps.h"
#include "host/codecs/header_reader.h"
#include "host/codecs/start_code_units.h"

class Vc1Reader final : public VideoHeaderReader, private StartCodeListener {
 public:
  void Read(const EsChunk& chunk) override;
  void Finish() override;

 private:
  bool WantsUnit(uint8_t code) override;
  void OnUnit(const uint8_t* unit, size_t size, bool complete) override;
  void Settle();

  StartCodeUnits units_;
  VideoFacts header_;
  bool haveHeader_ = false;
  FrameRateFromTimestamps timestamps_;
};
