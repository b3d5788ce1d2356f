// Whether reading resumes on a key frame after a seek.
#include "tools/landing_key_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "demux/key_frame.h"
#include "tools/text.h"

namespace {

// Packets of the stream read for the head of a picture, at most.
constexpr int kHeadPackets = 64;

// Tests the payload_unit_start_indicator of the TS header, which is set when a PES packet starts
// in this packet's payload.
bool BeginsPes(const TsPacket& packet) { return (packet.data[1] & 0x40) != 0; }

// The packet's payload bytes appended to `head`, up to the look's bound.
void Take(std::vector<uint8_t>& head, const TsPacket& packet) {
  // A packet with no payload, or with bounds outside its 188 bytes, adds nothing; the caller then
  // just reads on.
  if (packet.payloadStart < 0 || packet.payloadEnd <= packet.payloadStart || packet.payloadEnd > 188) return;
  // Cannot wrap below zero, because the count taken is capped so that `head` never exceeds the
  // bound.
  const size_t room = kKeyFrameLookBytes - head.size();
  const size_t count = std::min(room, static_cast<size_t>(packet.payloadEnd - packet.payloadStart));
  head.insert(head.end(), packet.data + packet.payloadStart, packet.data + packet.payloadStart + count);
}

}  // namespace

std::string LandingKeyFrameText(Session& session, DemuxHandle demuxer, const TsPacket& first, const StreamDesc& stream,
                                int32_t packetSize) {
  const KeyFrameSyntax syntax = KeyFrameSyntaxOf(stream.codecCode);
  if (syntax == KeyFrameSyntax::kNone)
    return "key frame: not told for \"" + FourCcText(stream.codecCode) + "\" pictures";
  if (!BeginsPes(first)) return "key frame: no (the packet does not begin a PES)";

  std::vector<uint8_t> head;
  Take(head, first);
  std::vector<uint8_t> buffer(static_cast<size_t>(packetSize));
  TsPacket packet{};
  packet.data = buffer.data();
  KeyFrameVerdict verdict = DetectKeyFrame(syntax, head.data(), head.size());
  // `first` counts as packet 0, so at most 63 more are read, and only while the verdict is still
  // open.
  for (int n = 1; n < kHeadPackets && verdict.answer == KeyFrameAnswer::kNeedMore && head.size() < kKeyFrameLookBytes;
       ++n) {
    packet.pid = first.pid;
    const int32_t got = session.Demux().ReadPacket(demuxer, &packet, 1);
    session.AfterPluginCall();
    // The next PES start ends this picture's data, so its bytes stay out of `head`, though the
    // demuxer has already moved past that packet.
    if (got != 1 || BeginsPes(packet)) break;
    Take(head, packet);
    verdict = DetectKeyFrame(syntax, head.data(), head.size());
  }
  // A verdict still at kNeedMore, after a failed read or a reached limit, is also reported as
  // "no".
  if (verdict.answer != KeyFrameAnswer::kKeyFrame) return "key frame: no";
  return std::string("key frame: yes (") + KeyFrameKindName(verdict.kind) + ")";
}
