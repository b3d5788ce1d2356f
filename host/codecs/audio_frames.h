// Audio streams made of self-delimiting frames (MPEG audio, ADTS, AC-3, E-AC-3,
// DTS): a walker that finds a frame header wherever it lies, skips to where
// the next one must begin, and counts a frame as real only when the next
// header is there (or, for a single packet, when the packet ends before the
// place of the next header, or inside a header there). A reader on top of it
// settles the stream's facts from the first real frame, and the bit rate from
// the header or from the frame sizes averaged over a few frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/codecs/header_reader.h"

struct AudioFrame {
  uint32_t frameBytes = 0;  // the whole frame, its header included
  uint32_t samples = 0;     // samples per channel in the frame
  AudioFacts facts;         // bitRate 0 when the header does not state one
  uint32_t kind = 0;        // frames of one stream share this (rate, layout, version)
  // False for a frame that only adds to another (an E-AC-3 dependent
  // substream): its bytes count to the bit rate, its samples and facts do not.
  bool primary = true;
};

// One codec's frame syntax.
class FrameSyntax {
 public:
  virtual ~FrameSyntax() = default;
  // Bytes needed to read a header (at most kMaxHeaderBytes).
  virtual size_t HeaderBytes() const = 0;
  // Whether the first `count` bytes (count <= HeaderBytes()) can begin a header:
  // a cheap test of the sync word.
  virtual bool CanBegin(const uint8_t* head, size_t count) const = 0;
  // Reads a header of HeaderBytes() bytes; false when it is not one.
  virtual bool Parse(const uint8_t* head, AudioFrame* frame) const = 0;
  // Frames whose sizes are averaged into the bit rate when headers state none.
  virtual int FramesToAverage() const { return 1; }
};

constexpr size_t kMaxHeaderBytes = 16;

class AudioFrameReader final : public AudioHeaderReader {
 public:
  explicit AudioFrameReader(const FrameSyntax& syntax) : syntax_(syntax) {}
  void Read(const EsChunk& chunk) override;
  void Finish() override;

 private:
  void Slide();
  void OnFrame(const AudioFrame& frame);
  void Settle();

  const FrameSyntax& syntax_;
  // The walker.
  uint8_t head_[kMaxHeaderBytes] = {};
  size_t headBytes_ = 0;
  uint32_t skip_ = 0;              // bytes of the current frame still to pass over
  bool atExpectedHeader_ = false;  // head_ lies where the last frame said the next begins
  bool havePending_ = false;       // a frame read but not yet confirmed
  AudioFrame pending_;
  // The frames counted.
  int frames_ = 0;
  AudioFrame first_;
  uint64_t bytes_ = 0;
  uint64_t samples_ = 0;
};
