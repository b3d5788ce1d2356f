// The byte-rate estimate of the playing time: the bytes between decode
// timestamps about one second apart near the start of the file, measured on
// one stream, give a byte rate; the file's size divided by it is the estimate.
#include "probe/duration_estimate.h"

#include <cmath>

#include "demux/scan_for_timestamp.h"
#include "packet/clock.h"

namespace {

constexpr int32_t kPacketsPerTimestamp = 10000;
constexpr int64_t kLargestStep = 30000000;  // 3 s between consecutive timestamps

// The first video stream of the first program; any PID when it has none.
int32_t MeasuringPid(const MediaFileDesc& desc) {
  if (desc.programCount >= 1 && desc.programs && desc.programs[0].videoCount >= 1)
    return desc.programs[0].videoStreams[0].pid;
  return kAnyPid;
}

// Bytes per second from the packets and the time between the first and the
// last timestamp measured; 0 when they give no finite, positive rate.
int32_t BytesPerSecond(int64_t packets, int32_t packetSize, int64_t spanUnits) {
  int64_t bits = 0;
  if (packets < 0 || spanUnits <= 0 || __builtin_mul_overflow(packets, static_cast<int64_t>(packetSize) * 8, &bits))
    return 0;
  const double seconds = static_cast<double>(spanUnits) / kUnitsPerSecond;
  const double bitsPerSecond = static_cast<double>(bits) / seconds;
  // Only a rate inside the 32-bit range converts to the integer that is divided by 8.
  if (!std::isfinite(bitsPerSecond) || bitsPerSecond < 0.0 || bitsPerSecond >= 2147483648.0) return 0;
  return static_cast<int32_t>(bitsPerSecond) / 8;
}

}  // namespace

double EstimateDuration(const MediaFileDesc& desc, const IoCallbacks& io, int32_t packetSize, int32_t startOffset,
                        double windowSeconds) {
  // Without tell and getSize there is neither a position to give back nor a size to divide.
  if (!io.tell || !io.getSize) return 0.0;
  const int64_t savedPosition = io.tell(io.handle);
  double result = 0.0;

  const double windowUnits = windowSeconds * kUnitsPerSecond;
  if (packetSize > 0 && std::isfinite(windowUnits) && windowUnits >= 1.0 && windowUnits < 9.0e18) {
    const int64_t window = static_cast<int64_t>(windowUnits);
    const PacketCursor cursor{&io, packetSize, startOffset};
    const TimestampScan scan{MeasuringPid(desc), kMediaVideo};
    int64_t index = -1;
    int64_t first = -1, firstIndex = 0, prev = -1;
    for (;;) {
      ++index;
      const int64_t t = ScanForTimestamp(cursor, scan, &index, kPacketsPerTimestamp, ScanDirection::kForward);
      if (t < 0) break;
      if (first == -1) {
        first = t;
        firstIndex = index;
      }
      // A step backwards or over 3 s ends the measurement: its packet still
      // counts for the bytes, the time span ends at the timestamp before it.
      if (prev != -1 && (t < prev || t - prev > kLargestStep)) break;
      prev = t;
      if (t - first >= window) break;
    }
    if (first != -1) {
      const int32_t rate = BytesPerSecond(index - firstIndex, packetSize, prev - first);
      if (rate > 0) {
        const double bytes = static_cast<double>(io.getSize(io.handle)) - static_cast<double>(startOffset);
        const double estimate = bytes / rate;
        if (std::isfinite(estimate) && estimate > 0.0) result = estimate;
      }
    }
  }

  io.seek(io.handle, savedPosition, kSeekSet);
  return result;
}
