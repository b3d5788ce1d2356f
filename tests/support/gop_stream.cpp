// A video stream in groups of pictures and an audio PID beside it.
#include "tests/support/gop_stream.h"

#include <deque>

#include "tests/support/picture_bytes.h"

namespace gop {

namespace {

constexpr uint64_t kClock = uint64_t{1} << 33;

int64_t Units(uint64_t ticks) { return static_cast<int64_t>(ticks * 1000 / 9); }

// What the parser delivers of a 33-bit value: its low 32 bits, rounded to 100 ns.
int64_t Delivered(uint64_t ticks) {
  const uint64_t low = ticks % (uint64_t{1} << 32);
  return static_cast<int64_t>(static_cast<double>(low) / 90000.0 * 10000000.0 + 0.5);
}

struct Slot {
  int display;  // index in the GOP in display order
  PictureType type;
};

// One GOP's pictures in decode order: I0 P3 B1 B2 P6 B4 B5 ..., the pictures
// behind the last P that has its two B-frames as P pictures.
std::vector<Slot> DecodeOrder(int gopFrames, bool bFrames) {
  std::vector<Slot> order = {{0, PictureType::kI}};
  int next = 1;
  while (next < gopFrames) {
    if (bFrames && next + 2 < gopFrames) {
      order.insert(order.end(), {{next + 2, PictureType::kP}, {next, PictureType::kB}, {next + 1, PictureType::kB}});
      next += 3;
    } else {
      order.push_back({next++, PictureType::kP});
    }
  }
  return order;
}

ByteVector PictureBytes(const Shape& shape, PictureType type, bool key) {
  const size_t bytes = key ? shape.keyBytes : shape.otherBytes;
  if (shape.codec == Codec::kMpeg2) return MpegVideoPictureBytes(type, key, bytes);
  H264Picture picture;
  picture.type = type;
  picture.idr = key && shape.keys == KeyStyle::kIdr;
  picture.parameterSets = key;
  picture.recoveryPoint = key && shape.keys == KeyStyle::kRecoveryPoint;
  picture.userDataSei = shape.userDataSei;
  picture.sliceBytes = bytes;
  return H264PictureBytes(picture);
}

}  // namespace

File Build(const Shape& shape) {
  TsBuilder ts;
  if (shape.tables)
    ts.Pat({{1, 0x100}})
        .Pmt(0x100, 1, kVideoPid,
             {{shape.codec == Codec::kMpeg2 ? uint8_t{0x02} : uint8_t{0x1B}, kVideoPid}, {0x03, kAudioPid}});
  File file;
  std::deque<PacketFields> audioQueue;
  uint64_t nextAudio = kAudioTicks;
  const uint64_t endTicks = static_cast<uint64_t>(shape.frames + 1) * kFrameTicks;

  const std::vector<Slot> order = DecodeOrder(shape.gopFrames, shape.bFrames);
  for (int k = 0; k < shape.frames; ++k) {
    // Place in the GOPs, counted from a GOP that began leadingFrames before the recording.
    const int inGops = k + shape.gopFrames - shape.leadingFrames % shape.gopFrames;
    const int gopStart = k - inGops % shape.gopFrames;
    const Slot& slot = order[static_cast<size_t>(inGops % shape.gopFrames)];
    const int display = gopStart + slot.display;
    const bool key = k == gopStart;
    const PictureType type = slot.type;
    // With B-frames decoding runs one picture ahead of display; without, every
    // picture carries a PTS alone (DTS = PTS).
    const uint64_t dts = shape.startTicks + static_cast<uint64_t>(shape.bFrames ? k : k + 1) * kFrameTicks;
    const uint64_t pts = shape.startTicks + static_cast<uint64_t>(display + 1) * kFrameTicks;
    const bool withDts = pts != dts;

    while (shape.audio && nextAudio <= (dts - shape.startTicks) && nextAudio < endTicks) {
      PesBuilder audio;
      audio.StreamId(0xC0).Pts((shape.startTicks + nextAudio) % kClock).PayloadBytes(300);
      for (const PacketFields& packet : TsBuilder::PesPackets(kAudioPid, audio)) audioQueue.push_back(packet);
      nextAudio += kAudioTicks;
    }

    PesBuilder video;
    video.StreamId(0xE0).Pts(pts % kClock).Payload(PictureBytes(shape, type, key));
    if (withDts) video.Dts(dts % kClock);
    file.pictures.push_back(
        {ts.PacketCount(), key, Units(dts), Delivered(pts % kClock), withDts ? Delivered(dts % kClock) : -1});
    const std::vector<PacketFields> packets = TsBuilder::PesPackets(kVideoPid, video);
    for (size_t j = 0; j < packets.size(); ++j) {
      ts.Packet(packets[j]);
      if (j % 3 == 2 && !audioQueue.empty()) {
        ts.Packet(audioQueue.front());
        audioQueue.pop_front();
      }
    }
  }
  for (const PacketFields& packet : audioQueue) ts.Packet(packet);
  file.bytes = ts.Bytes();
  file.duration = shape.frames * 0.04;
  return file;
}

const Picture* KeyPictureAtOrBefore(const File& file, int64_t position) {
  if (file.pictures.empty()) return nullptr;
  const int64_t target = file.pictures.front().decodeTime + position;
  const Picture* found = nullptr;
  for (const Picture& picture : file.pictures)
    if (picture.key && picture.decodeTime <= target) found = &picture;
  return found;
}

}  // namespace gop
