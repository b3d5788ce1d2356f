// Start-code scanning that carries its state (the zero bytes seen, the unit
// being kept) from one packet to the next.
#include "host/codecs/start_code_units.h"

#include <cstring>

// Outside a kept unit only the next 0x00 0x00 0x01 matters: the bytes up to
// it are passed over with memchr. Gives the index of the 0x01 that ends the
// next start code, or `size` (with `zeros` carried to the end) when none is
// there.
size_t StartCodeUnits::SkipToStartCode(const uint8_t* bytes, size_t from, size_t size) {
  size_t i = from;
  while (i < size) {
    const void* found = std::memchr(bytes + i, 0x01, size - i);
    if (!found) break;
    const size_t j = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
    // The zero bytes right before the 0x01, those of earlier packets included.
    int zeros = 0;
    size_t k = j;
    while (k > i && zeros < 2 && bytes[k - 1] == 0) {
      --k;
      ++zeros;
    }
    if (k == i) zeros += zeros_;
    if (zeros >= 2) return j;
    zeros_ = 0;  // the 0x01 itself
    i = j + 1;
  }
  // No start code: the zero run at the end carries into the next packet.
  size_t k = size;
  while (k > i && bytes[k - 1] == 0) --k;
  zeros_ = k == i ? zeros_ + static_cast<int>(size - i) : static_cast<int>(size - k);
  return size;
}

void StartCodeUnits::Push(const uint8_t* bytes, size_t size, StartCodeListener& listener) {
  for (size_t i = 0; i < size; ++i) {
    if (!awaitingCode_ && !collecting_) {
      i = SkipToStartCode(bytes, i, size);
      if (i == size) break;
      // bytes[i] is the 0x01 of a start code: the next byte is its code.
      awaitingCode_ = true;
      zeros_ = 0;
      continue;
    }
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
