// Cuts an MPEG-style elementary stream (MPEG-1/2 video, MPEG-4 Part 2, H.264,
// VC-1) into the units that follow its 0x00 0x00 0x01 start codes, across as
// many packets as a unit spans, and hands over the units a reader asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StartCodeListener {
 public:
  virtual ~StartCodeListener() = default;
  // Called for every start code with the byte that follows it (the start-code
  // value, or the NAL unit header); true keeps the unit.
  virtual bool WantsUnit(uint8_t code) = 0;
  // A kept unit, from the code byte on; `complete` is false when the unit was
  // cut short (by the end of the bytes, or at the size limit).
  virtual void OnUnit(const uint8_t* unit, size_t size, bool complete) = 0;
};

class StartCodeUnits {
 public:
  // Units longer than this are cut: every header read here is far shorter.
  static constexpr size_t kMaxUnit = 4096;

  void Push(const uint8_t* bytes, size_t size, StartCodeListener& listener);
  // The bytes end: a unit being kept is handed over as it is.
  void Flush(StartCodeListener& listener);

 private:
  size_t SkipToStartCode(const uint8_t* bytes, size_t from, size_t size);

  std::vector<uint8_t> unit_;
  bool collecting_ = false;
  bool truncated_ = false;
  bool awaitingCode_ = false;
  int zeros_ = 0;
};
