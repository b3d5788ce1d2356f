// Whether reading resumes on a key frame after a seek: the payload of the
// next packet of the stream, which must begin a PES, and of its following
// packets as far as the picture's first slice, told by the seek's own
// key-frame test.
#pragma once

#include <string>

#include "abi/host_records.h"
#include "tools/session.h"

// "key frame: yes (H.264 IDR picture)", "key frame: no", ...: the verdict on
// `first`, the packet that ReadPacket delivered in mode 1 right after the
// seek. Reads on with the same packet record's PID, into a buffer of its own.
std::string LandingKeyFrameText(Session& session, DemuxHandle demuxer, const TsPacket& first, const StreamDesc& stream,
                                int32_t packetSize);
