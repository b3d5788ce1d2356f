// Writes codec headers bit by bit for tests: fixed-width fields, exp-Golomb
// codes, and the emulation-prevention bytes of H.264 and VC-1 units.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
    return *this;
  }
  BitWriter& Bit(uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) & 7;
    return *this;
  }
  BitWriter& Ue(uint32_t value) {
    uint64_t code = uint64_t{value} + 1;
    int length = 0;
    while ((code >> length) > 1) ++length;
    Bits(0, length);
    for (int i = length; i >= 0; --i) Bit(static_cast<uint32_t>(code >> i) & 1);
    return *this;
  }
  BitWriter& Se(int32_t value) {
    return Ue(value > 0 ? 2 * static_cast<uint32_t>(value) - 1 : 2 * static_cast<uint32_t>(-value));
  }
  // rbsp_trailing_bits: a stop bit, then zeros to the byte boundary.
  BitWriter& Trailing() {
    Bit(1);
    while (used_ != 0) Bit(0);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// `prefix` (start code and unit header), then `payload` with an 0x03 after
// every two zero bytes that are followed by a byte up to 0x03.
inline std::vector<uint8_t> WithEmulationPrevention(std::vector<uint8_t> prefix, const std::vector<uint8_t>& payload) {
  int zeros = 0;
  for (uint8_t b : payload) {
    if (zeros >= 2 && b <= 3) {
      prefix.push_back(0x03);
      zeros = 0;
    }
    prefix.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return prefix;
}
