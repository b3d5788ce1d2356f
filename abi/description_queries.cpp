// Stream lookup by PID and the tests that tell whether codec parameters are known.
#include "abi/description_queries.h"

#include "abi/stream_walk.h"
#include "packet/transport_packet.h"

StreamDesc* FindStreamByPid(const MediaFileDesc* description, uint16_t pid) {
  const int32_t wanted = pid;
  return FindStream(description, [wanted](const StreamDesc& stream) { return stream.pid == wanted; });
}

int32_t MediaKindOfPid(const MediaFileDesc* description, uint16_t pid) {
  if (const StreamDesc* stream = FindStreamByPid(description, pid)) return stream->mediaKind;
  return pid == 0xBF ? kMediaPrivateStream2 : kMediaOther;
}

int32_t StreamParamsKnown(const StreamDesc& stream) {
  if (stream.mediaKind == kMediaVideo)
    return stream.videoParams[0] != 0 && stream.videoParams[1] != 0 && stream.frameRate != 0.0;
  if (stream.mediaKind == kMediaAudio)
    return stream.audioParams[0] != 0 && stream.audioParams[1] != 0 && stream.audioParams[2] != 0;
  return 0;
}

int32_t ProgramSettled(const ProgramDesc& program) {
  if (program.videoCount == 0 && program.audioCount == 0) return 0;
  // A stream the decoder manager refused (probeStatus -1) counts as settled.
  for (int32_t i = 0; program.videoStreams && i < program.videoCount; ++i) {
    const StreamDesc& stream = program.videoStreams[i];
    if (stream.frameRate == 0.0 && stream.probeStatus == 0) return 0;
  }
  for (int32_t i = 0; program.audioStreams && i < program.audioCount; ++i) {
    const StreamDesc& stream = program.audioStreams[i];
    if (stream.bitRate == 0 && stream.probeStatus == 0) return 0;
  }
  return 1;
}

int32_t DescriptionSettled(const MediaFileDesc& description) {
  if (!description.programs) return 1;
  for (int32_t p = 0; p < description.programCount; ++p)
    if (!ProgramSettled(description.programs[p])) return 0;
  return 1;
}

int32_t AdaptationFieldLength(const TsPacket* packet) {
  if (!packet || !packet->data) return 0;
  return AdaptationFieldLength(packet->data);
}

// Bit 0 of streamFlags: the stream's duration was taken from the file, so time
// positions in it cannot be trusted. Programs in order, video before audio.
int32_t SeekPermission(const MediaFileDesc& description) {
  return FindStream(&description, [](const StreamDesc& stream) { return (stream.streamFlags & 1) != 0; }) ? 0 : 1;
}
