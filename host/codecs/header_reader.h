// What every codec header reader of the decoder manager works on and gives
// back: the elementary-stream bytes of one transport packet at a time, and the
// facts it has found so far about the stream.
#pragma once

#include <cstddef>
#include <cstdint>

// The payload of one transport packet of the stream.
struct EsChunk {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool pesStart = false;   // the packet starts a PES packet whose payload begins here
  int64_t timestamp = -1;  // the packet's DTS, else its PTS, in 100 ns; -1 none
};

// No real stream plays faster; a header that says more was misread or damaged.
constexpr double kMaxFrameRate = 1000.0;

struct VideoFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  double frameRate = 0.0;
  uint16_t aspectX = 0;  // display aspect ratio, 0:0 unknown
  uint16_t aspectY = 0;
  uint32_t profile = 0;
  uint32_t level = 0;
  uint32_t scan = 0;    // kScanUnknown, kScanProgressive, kScanInterlaced
  int32_t bitRate = 0;  // bits per second, 0 unknown

  bool Complete() const { return width != 0 && height != 0 && frameRate > 0.0 && frameRate <= kMaxFrameRate; }
};

struct AudioFacts {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t sampleWord = 0;  // bits per sample or samples per frame, see decoder_manager.h
  uint32_t detail = 0;
  int32_t bitRate = 0;
  bool complete = false;  // every field above is final, the bit rate included
};

// A reader follows one stream through the packets it is handed. Read() takes
// one packet's payload; Finish() says that no more will come (a probing call
// without a state record reads a single packet and finishes at once), so the
// reader settles with what it has, where that is sound.
class HeaderReader {
 public:
  virtual ~HeaderReader() = default;
  virtual void Read(const EsChunk& chunk) = 0;
  virtual void Finish() {}
};

class VideoHeaderReader : public HeaderReader {
 public:
  VideoFacts facts;
};

class AudioHeaderReader : public HeaderReader {
 public:
  AudioFacts facts;
};

// Sets aspectX:aspectY to width·sarX : height·sarY, reduced and kept within
// 16 bits each; leaves them alone when a factor is 0.
void SetDisplayAspect(VideoFacts* facts, uint32_t sarX, uint32_t sarY);
