// MPEG-4 Part 2 video (ISO/IEC 14496-2): the video object layer header, with
// the profile and level of the visual object sequence header before it, and
// the frame rate from the timestamps where the header does not give it.
#pragma once

#include "host/codecs/frame_rate_from_timestamps.h"
#include "host/codecs/header_reader.h"
#include "host/codecs/start_code_units.h"

class Mpeg4VolReader final : public VideoHeaderReader, private StartCodeListener {
 public:
  void Read(const EsChunk& chunk) override;
  void Finish() override;

 private:
  bool WantsUnit(uint8_t code) override;
  void OnUnit(const uint8_t* unit, size_t size, bool complete) override;
  void Settle();

  StartCodeUnits units_;
  uint32_t profileAndLevel_ = 0;
  VideoFacts vol_;
  bool haveVol_ = false;
  FrameRateFromTimestamps timestamps_;
};
