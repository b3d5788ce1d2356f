// The walker keeps at most one header's bytes between packets, so a header may
// be split across packets anywhere. A false sync inside frame data costs at most
// one frame: its "next header" is not there, and the search goes on from there.
// The sync word is searched for wherever it lies: muxers that put a tag before
// the first frame, or cut PES packets anywhere, begin every PES mid-frame.
#include "host/codecs/audio_frames.h"

#include <cmath>
#include <cstring>

void AudioFrameReader::Read(const EsChunk& chunk) {
  if (facts.complete) return;
  size_t need = syntax_.HeaderBytes();
  size_t i = 0;
  while (i < chunk.size && !facts.complete) {
    if (skip_ > 0) {
      size_t step = chunk.size - i < skip_ ? chunk.size - i : skip_;
      skip_ -= static_cast<uint32_t>(step);
      i += step;
      continue;
    }
    if (headBytes_ == 0 && !syntax_.CanBegin(chunk.bytes + i, 1)) {
      // Bytes that cannot begin a header are passed over at once, leaving the
      // walker as taking each in and sliding it out again would.
      do {
        ++i;
      } while (i < chunk.size && !syntax_.CanBegin(chunk.bytes + i, 1));
      atExpectedHeader_ = false;
      continue;
    }
    head_[headBytes_++] = chunk.bytes[i++];
    while (headBytes_ > 0 && !syntax_.CanBegin(head_, headBytes_)) Slide();
    if (headBytes_ < need) continue;
    AudioFrame frame;
    if (!syntax_.Parse(head_, &frame) || frame.frameBytes < need) {
      Slide();
      while (headBytes_ > 0 && !syntax_.CanBegin(head_, headBytes_)) Slide();
      continue;
    }
    if (havePending_ && atExpectedHeader_ && frame.kind == pending_.kind) OnFrame(pending_);
    pending_ = frame;
    havePending_ = true;
    atExpectedHeader_ = true;
    skip_ = frame.frameBytes - static_cast<uint32_t>(need);
    headBytes_ = 0;
  }
}

// The last header found stands when nothing in the data refutes it: its
// frame runs to the end of the data, or the bytes there begin a header. One
// whose next header should lie inside the data but does not is no header.
void AudioFrameReader::Finish() {
  if (!facts.complete && havePending_ && atExpectedHeader_) OnFrame(pending_);
  havePending_ = false;
  if (!facts.complete && frames_ > 0) Settle();
}

void AudioFrameReader::Slide() {
  std::memmove(head_, head_ + 1, headBytes_ - 1);
  --headBytes_;
  atExpectedHeader_ = false;
}

void AudioFrameReader::OnFrame(const AudioFrame& frame) {
  if (frames_ == 0) {
    if (!frame.primary) return;
    first_ = frame;
  } else if (frame.kind != first_.kind) {
    return;
  }
  ++frames_;
  bytes_ += frame.frameBytes;
  if (frame.primary) samples_ += frame.samples;
  if (first_.facts.bitRate != 0 || frames_ >= syntax_.FramesToAverage()) Settle();
}

void AudioFrameReader::Settle() {
  AudioFacts settled = first_.facts;
  if (settled.bitRate == 0 && samples_ != 0) {
    double rate = static_cast<double>(bytes_) * 8.0 * settled.sampleRate / static_cast<double>(samples_);
    settled.bitRate = rate >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(rate + 0.5);
  }
  if (settled.sampleRate == 0 || settled.channels == 0 || settled.sampleWord == 0 || settled.bitRate <= 0) return;
  settled.complete = true;
  facts = settled;
}
