// The display aspect ratio of a picture from its size and sample aspect ratio.
#include "host/codecs/header_reader.h"

#include "host/codecs/bit_reader.h"

// The display aspect ratio width·sarX : height·sarY, reduced, in 16 bits each.
void SetDisplayAspect(VideoFacts* facts, uint32_t sarX, uint32_t sarY) {
  if (sarX == 0 || sarY == 0 || facts->width == 0 || facts->height == 0) return;
  uint64_t x = uint64_t{facts->width} * sarX;
  uint64_t y = uint64_t{facts->height} * sarY;
  while (x > 0xFFFFFFFFu || y > 0xFFFFFFFFu) {
    x >>= 1;
    y >>= 1;
  }
  uint32_t g = GreatestCommonDivisor(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  if (g == 0) return;
  x /= g;
  y /= g;
  // A ratio that does not fit in 16 bits keeps its value approximately.
  while (x > 0xFFFF || y > 0xFFFF) {
    x = (x + 1) / 2;
    y = (y + 1) / 2;
  }
  if (x == 0 || y == 0) return;
  facts->aspectX = static_cast<uint16_t>(x);
  facts->aspectY = static_cast<uint16_t>(y);
}
