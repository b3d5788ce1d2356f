// Access units may carry a DTS (then they arrive in steps of one frame) or a
// PTS only (then, without B-pictures, also in steps of one frame). A missing
// timestamp doubles one interval, a duplicate is skipped and a step back starts
// over, so the rate is taken from the intervals that lie within 10 % of the
// smallest one.
#include "host/codecs/frame_rate_from_timestamps.h"

#include <cmath>

namespace {

constexpr int64_t kOneSecond = 10000000;  // 100 ns units
constexpr int kMinIntervals = 6;
constexpr int kMinRegular = 4;

}  // namespace

void FrameRateFromTimestamps::Add(int64_t timestamp) {
  if (timestamp < 0) return;
  if (previous_ >= 0) {
    int64_t interval = timestamp - previous_;
    if (interval == 0) return;
    if (interval > 0 && interval <= kOneSecond && count_ < kMaxIntervals) intervals_[count_++] = interval;
  }
  previous_ = timestamp;
}

double FrameRateFromTimestamps::Rate() const {
  if (count_ < kMinIntervals) return 0.0;
  int64_t smallest = intervals_[0];
  for (int i = 1; i < count_; ++i) smallest = intervals_[i] < smallest ? intervals_[i] : smallest;
  int64_t sum = 0;
  int regular = 0;
  for (int i = 0; i < count_; ++i) {
    if (intervals_[i] * 10 <= smallest * 11) {
      sum += intervals_[i];
      ++regular;
    }
  }
  if (regular < kMinRegular || sum <= 0) return 0.0;
  return SnapFrameRate(static_cast<double>(kOneSecond) * regular / static_cast<double>(sum));
}

double SnapFrameRate(double rate) {
  static constexpr double kCommonRates[] = {
      24000.0 / 1001, 24.0, 25.0, 30000.0 / 1001, 30.0, 50.0,  60000.0 / 1001,  60.0,  8.0,
      10.0,           12.0, 12.5, 15.0,           48.0, 100.0, 120000.0 / 1001, 120.0,
  };
  if (!std::isfinite(rate) || rate <= 0.0) return 0.0;
  for (double common : kCommonRates) {
    if (std::fabs(rate - common) <= common * 0.0003) return common;
  }
  return std::floor(rate * 1000.0 + 0.5) / 1000.0;
}
