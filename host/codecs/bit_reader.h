// Bounded reading of codec headers: a big-endian bit reader that never reads
// past its bytes (a read beyond the end gives zeros and marks the reader
// failed), exp-Golomb codes, and the removal of emulation-prevention bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BitReader {
 public:
  BitReader(const uint8_t* bytes, size_t size) : bytes_(bytes), sizeBits_(size * 8) {}

  // Up to 32 bits, most significant first.
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | Bit();
    return value;
  }
  uint32_t Bit() {
    if (position_ >= sizeBits_) {
      failed_ = true;
      return 0;
    }
    uint32_t bit = bytes_[position_ >> 3] >> (7 - (position_ & 7)) & 1;
    ++position_;
    return bit;
  }
  void Skip(size_t count) {
    if (count > sizeBits_ - position_) {
      position_ = sizeBits_;
      failed_ = true;
    } else {
      position_ += count;
    }
  }
  // ue(v) of ITU-T H.264 clause 9.1; a code longer than 32 bits fails the reader.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (failed_ || ++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
  }
  // se(v): 1, -1, 2, -2, ... for codes 1, 2, 3, 4, ...
  int32_t Se() {
    uint32_t code = Ue();
    int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
    return static_cast<int32_t>(code & 1 ? magnitude : -magnitude);
  }

  bool failed() const { return failed_; }
  size_t position() const { return position_; }

 private:
  const uint8_t* bytes_;
  size_t sizeBits_;
  size_t position_ = 0;
  bool failed_ = false;
};

// The payload of an H.264 NAL unit or a VC-1 advanced-profile unit without its
// emulation-prevention bytes: every 0x03 that follows two zero bytes is dropped.
inline std::vector<uint8_t> RemoveEmulationPrevention(const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && bytes[i] == 0x03) {
      zeros = 0;
      continue;
    }
    zeros = bytes[i] == 0 ? zeros + 1 : 0;
    out.push_back(bytes[i]);
  }
  return out;
}

inline uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}
