// MPEG-1 and MPEG-2 video (ISO/IEC 11172-2, 13818-2): the sequence header and,
// for MPEG-2, the sequence extension that follows it.
#pragma once

#include "host/codecs/header_reader.h"
#include "host/codecs/start_code_units.h"

class MpegVideoReader final : public VideoHeaderReader, private StartCodeListener {
 public:
  void Read(const EsChunk& chunk) override;
  void Finish() override;

 private:
  bool WantsUnit(uint8_t code) override;
  void OnUnit(const uint8_t* unit, size_t size, bool complete) override;
  // The sequence header stands alone (MPEG-1, or no extension was seen).
  void SettleWithoutExtension();

  StartCodeUnits units_;
  bool headerPending_ = false;  // a sequence header was read, its extension not yet
  VideoFacts header_;           // what the sequence header said
  uint32_t frameRateCode_ = 0;
  uint32_t aspectCode_ = 0;
  uint32_t bitRateValue_ = 0;  // bit_rate_value, in units of 400 bit/s
};
