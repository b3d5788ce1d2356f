// Lookups and tests on a description and on packet bytes.
#include "abi/description_queries.h"

#include <gtest/gtest.h>

#include <memory>

#include "abi/host_libraries.h"
#include "demux/ts_demuxer.h"
#include "packet/transport_packet.h"
#include "tests/support/demuxer_setup.h"

namespace {

// Builds small descriptions, asks the query functions about them and compares the answers; the
// adaptation field test works on raw packet bytes instead. Lookups return pointers into the
// description, so a test can change a stream it found and then ask about its program or the whole
// description. OwnedDescription hands each tree to DescRelease at the end of its scope, so no
// stream pointer may be used after that.
struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

TEST(DescriptionQueriesTest, FindStreamByPidWalksProgramsInOrderVideoFirst) {
  // PID 0x300 is a video stream of program 2 and an audio stream of program 1;
  // PID 0x400 is both video and audio of program 2.
  OwnedDescription desc(BuildDescription({
      {1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x300}}},
      {2, 0x200, {{kMediaAudio, 0x400}, {kMediaVideo, 0x300}, {kMediaVideo, 0x400}}},
  }));
  ProgramDesc* programs = desc->programs;
  // Program order outranks media kind: the audio stream of program 1 wins over the video stream of
  // program 2 with the same PID.
  EXPECT_EQ(FindStreamByPid(desc.get(), 0x300), &programs[0].audioStreams[0]);
  // Within one program video wins although the audio stream was listed first; the index is 1
  // because PID 0x300 took videoStreams[0].
  EXPECT_EQ(FindStreamByPid(desc.get(), 0x400), &programs[1].videoStreams[1]);
  EXPECT_EQ(FindStreamByPid(desc.get(), 0x101), &programs[0].videoStreams[0]);
  EXPECT_EQ(FindStreamByPid(desc.get(), 0x100), nullptr);  // a PMT PID is no stream
  EXPECT_EQ(FindStreamByPid(nullptr, 0x101), nullptr);
  OwnedDescription empty(DescCreate());
  EXPECT_EQ(FindStreamByPid(empty.get(), 0), nullptr);
}

TEST(DescriptionQueriesTest, MediaKindOfPid) {
  OwnedDescription withBf(BuildDescription({{1, 0x100, {{kMediaAudio, 0xBF}, {kMediaVideo, 0x101}}}}));
  OwnedDescription withoutBf(BuildDescription({{1, 0x100, {{kMediaVideo, 0x101}}}}));
  // A stream listed under 0xBF decides the kind itself; kMediaPrivateStream2 is the fallback for
  // that PID and needs no description.
  EXPECT_EQ(MediaKindOfPid(withBf.get(), 0xBF), kMediaAudio);
  EXPECT_EQ(MediaKindOfPid(withoutBf.get(), 0xBF), kMediaPrivateStream2);
  EXPECT_EQ(MediaKindOfPid(withoutBf.get(), 0x101), kMediaVideo);
  EXPECT_EQ(MediaKindOfPid(withoutBf.get(), 0x1FFF), kMediaOther);
  EXPECT_EQ(MediaKindOfPid(nullptr, 0xBF), kMediaPrivateStream2);
  EXPECT_EQ(MediaKindOfPid(nullptr, 0), kMediaOther);
}

// One stream of each kind, with the fields the tests look at set per row.
struct StreamState {
  const char* name;
  int32_t mediaKind;
  uint32_t word0, word1, word2;  // videoParams[0..1] or audioParams[0..2]
  double frameRate;
  int32_t bitRate;
  int32_t probeStatus;
  int32_t known;    // StreamParamsKnown
  int32_t settled;  // ProgramSettled of a program holding only this stream
};

// Known and settled are separate answers. In these rows a video stream settles on its frame rate,
// an audio stream on its bit rate, and either on a probeStatus of -1: 1920x0 at 25.0 is settled
// but not known, while 48000/2/16 with bit rate 0 is known but not settled.
constexpr StreamState kStreamStates[] = {
    {"video complete", kMediaVideo, 1920, 1080, 0, 25.0, 0, 0, 1, 1},
    {"video without frame rate", kMediaVideo, 1920, 1080, 0, 0.0, 0, 0, 0, 0},
    {"video without height", kMediaVideo, 1920, 0, 0, 25.0, 0, 0, 0, 1},
    {"video refused", kMediaVideo, 0, 0, 0, 0.0, 0, -1, 0, 1},
    {"audio complete", kMediaAudio, 48000, 2, 16, 0.0, 128000, 0, 1, 1},
    {"audio params without bit rate", kMediaAudio, 48000, 2, 16, 0.0, 0, 0, 1, 0},
    {"audio bit rate without params", kMediaAudio, 48000, 0, 16, 0.0, 128000, 0, 0, 1},
    {"audio refused", kMediaAudio, 0, 0, 0, 0.0, 0, -1, 0, 1},
};

TEST(DescriptionQueriesTest, ParamsKnownAndSettled) {
  for (const StreamState& c : kStreamStates) {
    SCOPED_TRACE(c.name);
    OwnedDescription desc(BuildDescription({{1, 0x100, {{c.mediaKind, 0x101}}}}));
    StreamDesc& stream = *FindStreamByPid(desc.get(), 0x101);
    uint32_t* words = c.mediaKind == kMediaVideo ? stream.videoParams : stream.audioParams;
    words[0] = c.word0;
    words[1] = c.word1;
    if (c.mediaKind == kMediaAudio) words[2] = c.word2;
    stream.frameRate = c.frameRate;
    stream.bitRate = c.bitRate;
    stream.probeStatus = c.probeStatus;
    EXPECT_EQ(StreamParamsKnown(stream), c.known);
    EXPECT_EQ(ProgramSettled(desc->programs[0]), c.settled);
    EXPECT_EQ(DescriptionSettled(*desc), c.settled);
    // The kind changes last because the checks above depend on it; the parameters stay filled in,
    // so in the complete rows the 0 comes from the kind alone.
    stream.mediaKind = kMediaOther;
    EXPECT_EQ(StreamParamsKnown(stream), 0);
  }
}

TEST(DescriptionQueriesTest, ProgramsWithoutStreamsAreNeverSettled) {
  OwnedDescription desc(BuildDescription({{1, 0x100, {}}}));
  EXPECT_EQ(ProgramSettled(desc->programs[0]), 0);
  EXPECT_EQ(DescriptionSettled(*desc), 0);
  OwnedDescription none(DescCreate());
  // A description without programs counts as settled, whereas a single program without streams
  // holds it back.
  EXPECT_EQ(DescriptionSettled(*none), 1);
}

TEST(DescriptionQueriesTest, AdaptationFieldLength) {
  // 0x30 in byte 3 announces an adaptation field and a payload; byte 4 is the field's length
  // without the length byte itself, so 7 gives 8.
  uint8_t packet[188] = {0x47, 0x01, 0x01, 0x30, 7};
  EXPECT_EQ(AdaptationFieldLength(packet), 8);
  packet[3] = 0x20;
  packet[4] = 183;
  EXPECT_EQ(AdaptationFieldLength(packet), 184);
  packet[3] = 0x10;
  // Byte 4 still holds 183, but 0x10 means payload only, so that byte must not be taken for a
  // length.
  EXPECT_EQ(AdaptationFieldLength(packet), 0);
  EXPECT_EQ(AdaptationFieldLength(static_cast<const uint8_t*>(nullptr)), 0);

  TsPacket record{};
  EXPECT_EQ(AdaptationFieldLength(&record), 0);
  record.data = packet;
  packet[3] = 0x30;
  EXPECT_EQ(AdaptationFieldLength(&record), 184);
  EXPECT_EQ(AdaptationFieldLength(static_cast<const TsPacket*>(nullptr)), 0);
}

TEST(DescriptionQueriesTest, SeekPermissionFromStreamFlags) {
  struct FlagCase {
    const char* name;
    int program;
    int32_t pid;
    uint32_t flags;
    int32_t allowed;
  };
  // Bit 0 on one stream is enough to refuse seeking, whichever program or kind it belongs to; bit
  // 1 alone is not.
  constexpr FlagCase kCases[] = {
      {"no flags", 0, 0, 0, 1},
      {"bit 1 alone", 1, 0x201, 2, 1},
      {"flags 3 on a video of program 2", 1, 0x201, 3, 0},
      {"flags 3 on an audio of program 1", 0, 0x102, 3, 0},
      {"bit 0 on the last audio", 1, 0x203, 1, 0},
  };
  for (const FlagCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OwnedDescription desc(BuildDescription({
        {1, 0x100, {{kMediaVideo, 0x101}, {kMediaAudio, 0x102}}},
        {2, 0x200, {{kMediaVideo, 0x201}, {kMediaAudio, 0x202}, {kMediaAudio, 0x203}}},
    }));
    if (c.pid) FindStreamByPid(desc.get(), static_cast<uint16_t>(c.pid))->streamFlags = c.flags;
    EXPECT_EQ(SeekPermission(*desc), c.allowed);
  }
}

}  // namespace
