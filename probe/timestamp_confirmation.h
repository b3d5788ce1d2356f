// The probe's timestamp readings, each stream's taken only once the scan meets
// another of the stream's timestamps within 2.9 s of it: a reception error
// that damages one PES header gives one reading hours away from its
// neighbours, and is noise, not the stream's time.
#pragma once

#include <cstdint>
#include <map>

class TimestampConfirmation {
 public:
  // The next reading (90 kHz, low 32 bits) of the stream of `pid`, in scan
  // order. True when it confirms one, given in *confirmed: of two readings
  // within 2.9 s of each other, the one met first. Every later reading of a
  // confirmed stream is passed over.
  bool Offer(uint16_t pid, uint32_t ticks, uint32_t* confirmed);

  // Whether the stream of `pid` gave a reading.
  bool HasReading(uint16_t pid) const { return readings_.count(pid) != 0; }

  // Calls take(pid, ticks) for every stream that met no confirmation, with its
  // first reading (the one the scan would have taken alone), and forgets them.
  template <typename Take>
  void TakeUnconfirmed(Take take) {
    for (const auto& [pid, readings] : readings_)
      if (!readings.confirmed) take(pid, readings.first);
    readings_.clear();
  }

 private:
  struct Readings {
    uint32_t first = 0;
    uint32_t earlier = 0;
    uint32_t later = 0;
    bool hasLater = false;
    bool confirmed = false;
  };
  std::map<uint16_t, Readings> readings_;
};
