// Start-code scanning that carries its state (the zero bytes seen, the unit
// being kept) from one packet to the next.
#include "host/codecs/start_code_units.h"

void StartCodeUnits::Push(const uint8_t* bytes, size_t size, StartCodeListener& listener) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (awaitingCode_) {
      awaitingCode_ = false;
      collecting_ = listener.WantsUnit(b);
      truncated_ = false;
      unit_.clear();
      if (collecting_) unit_.push_back(b);
      zeros_ = b == 0 ? 1 : 0;
      continue;
    }
    if (collecting_) {
      if (unit_.size() < kMaxUnit) {
        unit_.push_back(b);
      } else {
        truncated_ = true;
      }
    }
    if (zeros_ >= 2 && b == 0x01) {
      if (collecting_) {
        // The unit ends before the 0x00 0x00 0x01 that was just kept with it.
        if (!truncated_ && unit_.size() > 3) unit_.resize(unit_.size() - 3);
        collecting_ = false;
        listener.OnUnit(unit_.data(), unit_.size(), !truncated_);
      }
      awaitingCode_ = true;
      zeros_ = 0;
      continue;
    }
    zeros_ = b == 0 ? zeros_ + 1 : 0;
  }
}

void StartCodeUnits::Flush(StartCodeListener& listener) {
  if (collecting_) {
    collecting_ = false;
    listener.OnUnit(unit_.data(), unit_.size(), false);
  }
}
