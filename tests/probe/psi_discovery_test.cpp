// PAT and PMT handling: builder-made sections pushed through libdvbpsi into
// the handlers, with their dumps captured from standard output.
#include "probe/psi_discovery.h"

#include <gtest/gtest.h>

#include <string>

// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
// clang-format on

#include "host/host_extensions.h"
#include "probe/dts_payload_check.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/ts_builder.h"

namespace {

// Releases through the description library, also when a failed ASSERT returns from the middle of a
// test.
struct DescriptionDeleter {
  void operator()(MediaFileDesc* desc) const { DescRelease(desc); }
};
using OwnedDescription = std::unique_ptr<MediaFileDesc, DescriptionDeleter>;

// Pushes every packet of `builder` into the decoder and gives the dump.
std::string Push(PsiDecoder* decoder, const TsBuilder& builder) {
  const ByteVector bytes = builder.Bytes();
  StdoutCapture capture;
  // The handlers print while packets are pushed, so the capture has to be in place before the
  // first one. SyncOffset gives the sync byte of packet i, which is where PushPacket expects its
  // packet to begin.
  for (int i = 0; i < builder.PacketCount(); ++i) PushPacket(decoder, bytes.data() + builder.SyncOffset(i));
  return capture.Text();
}

// Runs one PAT through a decoder of its own: attach, push, detach. The programs end up in `desc`,
// the dump is the result. The null check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::string PushPat(MediaFileDesc* desc, const std::vector<PatEntry>& entries, uint16_t tsId = 1) {
  PsiDecoder* decoder = AttachPatDecoder(desc);
  EXPECT_NE(decoder, nullptr);
  TsBuilder builder;
  builder.Pat(entries, tsId);
  std::string text = Push(decoder, builder);
  DetachPatDecoder(decoder);
  return text;
}

// Takes the section as raw bytes, so a test can hand in one with false lengths. The decoder is
// bound to `programNumber`, which has to match the number inside the section; `pid` goes into the
// packet headers and is not passed to the decoder.
std::string PushPmt(MediaFileDesc* desc, uint16_t programNumber, const ByteVector& section, uint16_t pid = 0x100) {
  PsiDecoder* decoder = AttachPmtDecoder(desc, programNumber);
  EXPECT_NE(decoder, nullptr);
  TsBuilder builder;
  builder.Section(pid, section);
  std::string text = Push(decoder, builder);
  DetachPmtDecoder(decoder);
  return text;
}

// Holds for sections of program 1 with PCR PID 0x101 and version 0. A test with another program
// number has to spell out its own header.
const char kPmtHeader[] =
    "\n"
    "New active PMT\n"
    "  program_number : 1\n"
    "  version_number : 0\n"
    "  PCR_PID        : 0x101 (257)\n"
    "    | type @ elementary_PID\n";

TEST(PatHandlerTest, AddsEveryProgramButTheNetworkPid) {
  OwnedDescription desc(DescCreate());
  const std::string text = PushPat(desc.get(), {{0, 0x10}, {1, 0x100}, {65535, 0x1FFE}}, 0x1234);
  EXPECT_EQ(text,
            "\n"
            "New PAT\n"
            "  transport_stream_id : 4660\n"
            "  version_number      : 0\n"
            "    | program_number @ [NIT|PMT]_PID\n"
            "    |              0 @ 0x10 (16)\n"
            "    |              1 @ 0x100 (256)\n"
            "    |          65535 @ 0x1ffe (8190)\n"
            "  active              : 1\n");
  // Three entries were printed but two are stored: number 0 names the network PID, not a program.
  // 65535 shows that the largest 16-bit number is kept whole.
  ASSERT_EQ(desc->programCount, 2);
  EXPECT_EQ(desc->programs[0].programNumber, 1u);
  EXPECT_EQ(desc->programs[0].pmtPid, 256u);
  EXPECT_EQ(desc->programs[1].programNumber, 65535u);
  EXPECT_EQ(desc->programs[1].pmtPid, 0x1FFEu);
}

// libdvbpsi delivers no PAT without entries, so the handler gets one made by hand.
TEST(PatHandlerTest, EmptyPatPrintsItsHeaderOnly) {
  OwnedDescription desc(DescCreate());
  EXPECT_EQ(PushPat(desc.get(), {}), "");
  StdoutCapture capture;
  // The arguments are transport stream 1, version 0 and the current flag, which the dump shows as
  // "active".
  PatHandler(desc.get(), dvbpsi_pat_new(1, 0, true));  // the handler releases it
  EXPECT_EQ(capture.Text(),
            "\nNew PAT\n  transport_stream_id : 1\n  version_number      : 0\n"
            "    | program_number @ [NIT|PMT]_PID\n  active              : 1\n");
  EXPECT_EQ(desc->programCount, 0);
}

TEST(PmtHandlerTest, DumpsStreamsAndProgramDescriptors) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  // One stream for each way a type can go: video (0x1B, 0xEA), audio (0x81), a named type without
  // a codec (0x06), and types that have no name in the dump (0x11, 0x86).
  const std::vector<PmtStream> streams = {
      {0x1B, 0x101, {{0x0A, {'e', 'n', 'g', 0}}}},  // a stream-level descriptor is not printed
      {0x81, 0x102},
      {0xEA, 0x103},
      {0x06, 0x104},
      {0x11, 0x105},
      {0x86, 0x106},
  };
  // The first two bytes of the CA body are the system ID, so 0x0B 0x00 is printed as 0xb00; the
  // PID bytes 0xE0 0x20 behind it do not appear in the dump.
  const std::vector<Descriptor> programDescriptors = {{0x09, {0x0B, 0x00, 0xE0, 0x20}}, {0x1D, {0x10, 0x01}}};
  const std::string text = PushPmt(desc.get(), 1, PmtSection(1, 0x101, streams, programDescriptors));
  // Compared as a whole, so the order and the line ends count too: stream lines end in \n, program
  // descriptor lines in \r\n.
  EXPECT_EQ(text, std::string(kPmtHeader) +
                      "    | 0x1b (ISO/IEC 13818-1 reserved) @ 0x101 (257) \tH.264 Video\n"
                      "    | 0x81 (User Private) @ 0x102 (258) \tAC3 Audio\n"
                      "    | 0xea (User Private) @ 0x103 (259) \tVC1 Video\n"
                      "    | 0x06 (ISO/IEC 13818-1 Private PES data packets) @ 0x104 (260) "
                      "\tISO/IEC 13818-1 Private PES data packets\n"
                      "    | 0x11 (ISO/IEC 13818-1 reserved) @ 0x105 (261) \t\n"
                      "    | 0x86 (User Private) @ 0x106 (262) \t\n"
                      " * descriptor : CA (0x9) SysID 0xb00\r\n"
                      " * descriptor : IOD (0x1d)\r\n");

  const ProgramDesc& program = desc->programs[0];
  // Six streams were dumped, yet three are counted here: 0x06, 0x11 and 0x86 belong to neither
  // list. The video list keeps the PMT's order, 0x1B before 0xEA.
  ASSERT_EQ(program.videoCount, 2);
  ASSERT_EQ(program.audioCount, 1);
  EXPECT_EQ(program.videoStreams[0].codecCode, FourCc("T264"));
  EXPECT_EQ(std::u16string(program.videoStreams[0].streamName), u"H.264 Video");
  EXPECT_EQ(program.videoStreams[1].codecCode, FourCc("TVC1"));
  EXPECT_EQ(std::u16string(program.videoStreams[1].streamDescription), u"Microsoft VC1 Video");
  EXPECT_EQ(program.audioStreams[0].pid, 0x102);
  EXPECT_EQ(program.audioStreams[0].mediaKind, 3);
  EXPECT_EQ(program.audioStreams[0].codecCode, FourCc("AC3 "));
  EXPECT_EQ(std::u16string(program.audioStreams[0].streamDescription), u"AC-3 Audio");
  // -1 marks a stream whose first timestamp has not been found yet; 0 could not serve, being a
  // start time a stream can really have.
  for (const StreamDesc* stream : {&program.videoStreams[0], &program.videoStreams[1], &program.audioStreams[0]})
    EXPECT_EQ(stream->startTime, -1);
}

TEST(PmtHandlerTest, OtherAndShortDescriptors) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  // CA bodies of one byte and of none are too short for the two-byte system ID, so their lines end
  // after the tag. The registration descriptor is printed as unknown, even with HDMV in it.
  const std::vector<Descriptor> programDescriptors = {{0x09, {0x0B}}, {0x09, {}}, {0x05, {'H', 'D', 'M', 'V'}}};
  const std::string text = PushPmt(desc.get(), 1, PmtSection(1, 0x101, {{0x02, 0x1FF}}, programDescriptors));
  EXPECT_EQ(text, std::string(kPmtHeader) +
                      "    | 0x02 (ISO/IEC 13818-2 Video) @ 0x1ff (511) \tMPEG-2 Video\n"
                      " * descriptor : CA (0x9)\r\n"
                      " * descriptor : CA (0x9)\r\n"
                      " * descriptor : unknown (0x5)\r\n");
  EXPECT_EQ(desc->programs[0].videoCount, 1);
}

TEST(PmtHandlerTest, EmptyListsAndUnknownProgramPrintTheHeaderOnly) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  EXPECT_EQ(PushPmt(desc.get(), 1, PmtSection(1, 0x101, {})), kPmtHeader);
  EXPECT_EQ(desc->programs[0].videoCount + desc->programs[0].audioCount, 0);

  // A program the PAT did not list: nothing is added, descriptors are not printed.
  const std::string text = PushPmt(desc.get(), 7, PmtSection(7, 0x101, {{0x02, 0x101}}, {{0x1D, {0x10, 0x01}}}), 0x200);
  // The section holds a stream and an IOD descriptor, but neither gets a line, because program 7
  // is not in the description.
  EXPECT_EQ(text,
            "\nNew active PMT\n  program_number : 7\n  version_number : 0\n"
            "  PCR_PID        : 0x101 (257)\n    | type @ elementary_PID\n");
  EXPECT_EQ(desc->programs[0].videoCount, 0);
}

TEST(PmtHandlerTest, AStreamTheHostRefusesIsSkipped) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  // The number is how many calls still succeed: with 1, the video stream is added and the audio
  // stream after it fails.
  HostFailAfter(kFailDescAddStream, 1);  // the second stream is refused
  PushPmt(desc.get(), 1, PmtSection(1, 0x101, {{0x02, 0x101}, {0x03, 0x102}}));
  // Switches the forced failure off again before the checks, so that it cannot reach the tests
  // that run later.
  HostFailAfter(kFailDescAddStream, -1);
  EXPECT_EQ(desc->programs[0].videoCount, 1);
  EXPECT_EQ(desc->programs[0].audioCount, 0);
}

TEST(AddElementaryStreamTest, CodecAndMediaKindFromTheTable) {
  struct Case {
    uint8_t streamType;
    int32_t videoCount;
    int32_t audioCount;
    uint32_t codecCode;
    const char16_t* name;
  };
  // The codes are four characters with the first in the lowest byte: 0x43414154 is the bytes 54 41
  // 41 43, "TAAC".
  const Case cases[] = {
      {0x01, 1, 0, 0x5631504D, u"MPEG-1 Video"}, {0x04, 0, 1, 0x4132504D, u"MPEG-2 Audio"},
      {0x0F, 0, 1, 0x43414154, u"AAC Audio"},    {0x10, 1, 0, 0x5634504D, u"MPEG-4 Video"},
      {0x8A, 0, 1, 0x20535444, u"DTS Audio"},    {0x1B, 1, 0, 0x34363254, u"H.264 Video"},
  };
  for (const Case& c : cases) {
    // Without the cast the trace would print the uint8_t as a character instead of a number.
    SCOPED_TRACE(static_cast<int>(c.streamType));
    OwnedDescription desc(DescCreate());
    DescAddProgram(desc.get(), 1, 0x100);
    ProgramDesc* program = &desc->programs[0];
    AddElementaryStream(program, c.streamType, 0x1234);
    ASSERT_EQ(program->videoCount, c.videoCount);
    ASSERT_EQ(program->audioCount, c.audioCount);
    const StreamDesc& stream = c.videoCount ? program->videoStreams[0] : program->audioStreams[0];
    EXPECT_EQ(stream.pid, 0x1234);
    EXPECT_EQ(stream.codecCode, c.codecCode);
    EXPECT_EQ(std::u16string(stream.streamName), c.name);
    EXPECT_EQ(stream.startTime, -1);
  }
}

TEST(AddElementaryStreamTest, TypesWithoutCodecGoToTheHostAsKindZero) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  ProgramDesc* program = &desc->programs[0];
  AddElementaryStream(program, 0x06, 0x104);
  AddElementaryStream(program, 0x00, 0x105);
  AddElementaryStream(program, 0x11, 0x106);  // no row: not added at all
  AddElementaryStream(program, 0x86, 0x107);
  EXPECT_EQ(program->videoCount, 0);
  EXPECT_EQ(program->audioCount, 0);
  // The stand-in library keeps kind-0 streams in auxBlock: a count, then the records.
  ASSERT_NE(program->auxBlock, nullptr);
  // Two of the four calls left a record: 0x06 and 0x00 have rows without a codec, while 0x11 and
  // 0x86 were dropped before they reached the host.
  EXPECT_EQ(*static_cast<const int32_t*>(program->auxBlock), 2);
  // The records start directly behind the four-byte count.
  const auto* others = reinterpret_cast<const StreamDesc*>(static_cast<const uint8_t*>(program->auxBlock) + 4);
  EXPECT_EQ(others[0].mediaKind, 0);
  EXPECT_EQ(others[0].codecCode, 0x20202020u);
  EXPECT_EQ(std::u16string(others[0].streamName), u"ISO/IEC 13818-1 Private PES data packets");
  EXPECT_EQ(others[1].pid, 0x105);
  EXPECT_EQ(std::u16string(others[1].streamName), u"");
}

// The one stream of program 1 as the description holds it: its codec code
// as text ("    " for a kind-0 stream, "" when none was added) and its name.
struct DescribedStream {
  std::string code;
  std::u16string name;
  std::u16string description;
  bool needsDtsCore = false;
};

// Looks in the video list, then the audio list, and in auxBlock when neither gave a stream. More
// than one video or audio stream gives the same empty result as none, so an unexpected extra
// stream fails the comparison of codes.
DescribedStream OnlyStream(const ProgramDesc& program) {
  const StreamDesc* stream = nullptr;
  if (program.videoCount == 1) stream = &program.videoStreams[0];
  if (program.audioCount == 1) stream = &program.audioStreams[0];
  if (!stream && program.auxBlock && *static_cast<const int32_t*>(program.auxBlock) == 1)
    stream = reinterpret_cast<const StreamDesc*>(static_cast<const uint8_t*>(program.auxBlock) + 4);
  if (!stream || program.videoCount + program.audioCount > 1) return {};
  // Copies the code's bytes as they lie in memory, which on a little-endian machine puts the first
  // character first.
  const std::string code(reinterpret_cast<const char*>(&stream->codecCode), 4);
  return {code, stream->streamName, stream->streamDescription, (stream->streamFlags & kStreamNeedsDtsCore) != 0};
}

const Descriptor kAc3{0x6A, {0x40}};  // ETSI EN 300 468 AC-3 descriptor, AC-3 type flag
const Descriptor kDts{0x7B, {0x00, 0x10, 0x20, 0x30, 0x40}};
// Tag 0x7B is the DVB descriptor for DTS. The tests look at its presence; the body bytes are
// filler.
const Descriptor kEac3{0x7A, {0x00}};
// Carries no codec signal. Two header bytes and four of body make it six bytes long, a size the
// program_info_length tests below count on.
const Descriptor kLanguage{0x0A, {'d', 'e', 'u', 0}};
// The fifth byte lies behind the four-byte identifier, so a match has to compare the first four
// bytes and accept a longer body.
const Descriptor kHdmv{0x05, {'H', 'D', 'M', 'V', 0xFF}};
// Takes exactly four characters from `id` and looks for no terminator, so the text must have at
// least that many.
Descriptor Registration(const char* id) { return {0x05, ByteVector(id, id + 4)}; }

// The descriptors inside `stream` go into that stream's own loop, `programDescriptors` into the
// program's loop. The difference matters: HDMV counts in the program's loop and not in the
// stream's.
struct SignalCase {
  const char* name;
  PmtStream stream;
  std::vector<Descriptor> programDescriptors;
  const char* code;  // "" : not added; "    ": kept as a kind-0 stream
  // 0x82 outside Blu-ray: described as DTS until its first PES payload says otherwise.
  bool needsDtsCore = false;
};

void ExpectDescribed(const std::vector<SignalCase>& cases) {
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new description for each case, since OnlyStream needs a program that holds nothing but the
    // stream under test.
    OwnedDescription desc(DescCreate());
    DescAddProgram(desc.get(), 1, 0x100);
    PushPmt(desc.get(), 1, PmtSection(1, 0x101, {c.stream}, c.programDescriptors));
    const DescribedStream found = OnlyStream(desc->programs[0]);
    EXPECT_EQ(found.code, c.code);
    EXPECT_EQ(found.needsDtsCore, c.needsDtsCore);
    // Ties the code to its table row: a stream found through a descriptor must get the same name
    // as one whose stream type says AC-3 or DTS directly.
    if (found.code == "AC3 ") {
      EXPECT_EQ(found.name, u"AC3 Audio");
      EXPECT_EQ(found.description, u"AC-3 Audio");
    } else if (found.code == "DTS ") {
      EXPECT_EQ(found.name, u"DTS Audio");
    }
  }
}

// DVB and Blu-ray signal AC-3 and DTS outside the stream-type table; they are
// described by the table's own "AC3 " and "DTS " rows.
TEST(PmtSignalsTest, DvbAndBlurayForms) {
  // Stream type 0x82 is DTS either way; what HDMV in the program's loop changes is the flag. With
  // it the type is taken at its word, without it the stream still needs its DTS core confirmed.
  // The cases with code "    " show signals that must not be mistaken for AC-3 or DTS, such as
  // E-AC-3.
  ExpectDescribed({
      {"0x06 with an AC-3 descriptor", {0x06, 0x101, {kAc3}}, {}, "AC3 "},
      {"0x06 with an empty AC-3 descriptor", {0x06, 0x101, {{0x6A, {}}}}, {}, "AC3 "},
      {"0x06 registered AC-3", {0x06, 0x101, {Registration("AC-3")}}, {}, "AC3 "},
      {"ffmpeg's system B: registration, then the AC-3 descriptor",
       {0x06, 0x101, {Registration("AC-3"), {0x6A, {0x00}}}},
       {},
       "AC3 "},
      {"a language descriptor before the AC-3 descriptor", {0x06, 0x101, {kLanguage, kAc3}}, {}, "AC3 "},
      {"0x06 with a DTS descriptor", {0x06, 0x101, {kDts}}, {}, "DTS "},
      {"0x06 registered DTS1", {0x06, 0x101, {Registration("DTS1")}}, {}, "DTS "},
      {"0x06 registered DTS2", {0x06, 0x101, {Registration("DTS2")}}, {}, "DTS "},
      {"0x06 registered DTS3", {0x06, 0x101, {Registration("DTS3")}}, {}, "DTS "},
      {"0x82 in a program registered HDMV", {0x82, 0x101}, {kHdmv}, "DTS "},
      {"HDMV after another program descriptor", {0x82, 0x101}, {{0x88, {0x0F, 0xFF, 0xFC, 0xFC}}, kHdmv}, "DTS "},
      {"0x06 without descriptors", {0x06, 0x101}, {}, "    "},
      {"0x06 with an E-AC-3 descriptor", {0x06, 0x101, {kEac3}}, {}, "    "},
      {"0x06 registered as another format", {0x06, 0x101, {Registration("VC-1")}}, {}, "    "},
      {"0x06 in a program registered HDMV", {0x06, 0x101}, {kHdmv}, "    "},
      {"0x82 without HDMV", {0x82, 0x101}, {}, "DTS ", true},
      {"0x82 registered HDMV in its own loop", {0x82, 0x101, {kHdmv}}, {}, "DTS ", true},
      {"0x82 registered DTS1 outside HDMV", {0x82, 0x101, {Registration("DTS1")}}, {}, "DTS ", true},
      {"DTS-HD in a program registered HDMV", {0x86, 0x101}, {kHdmv}, ""},
      {"E-AC-3 stream type with a DTS descriptor", {0x87, 0x101, {kDts}}, {}, ""},
  });
}

// The signals belong to stream type 0x06: on any other type the stream is
// what its own type says.
TEST(PmtSignalsTest, DescriptorsOnOtherStreamTypesChangeNothing) {
  ExpectDescribed({
      {"MPEG-1 audio with an AC-3 descriptor", {0x03, 0x101, {kAc3}}, {}, "MP1A"},
      {"AAC registered DTS1", {0x0F, 0x101, {Registration("DTS1")}}, {}, "TAAC"},
      {"AC-3 with a DTS descriptor", {0x81, 0x101, {kDts}}, {}, "AC3 "},
      {"DTS registered AC-3", {0x8A, 0x101, {Registration("AC-3")}}, {}, "DTS "},
      {"H.264 registered AC-3", {0x1B, 0x101, {Registration("AC-3")}}, {}, "T264"},
      {"AC-3 in a program registered HDMV", {0x81, 0x101}, {kHdmv}, "AC3 "},
      {"private section with an AC-3 descriptor", {0x05, 0x101, {kAc3}}, {}, "    "},
  });
}

// Two signals on one stream: the first descriptor in section order decides.
TEST(PmtSignalsTest, TheFirstSignalInSectionOrderWins) {
  // First means first among the signals that are understood: E-AC-3 and a foreign registration are
  // passed over, so the DTS descriptor in third place still decides.
  ExpectDescribed({
      {"DTS descriptor, then AC-3 descriptor", {0x06, 0x101, {kDts, kAc3}}, {}, "DTS "},
      {"AC-3 descriptor, then DTS descriptor", {0x06, 0x101, {kAc3, kDts}}, {}, "AC3 "},
      {"registered DTS2, then AC-3 descriptor", {0x06, 0x101, {Registration("DTS2"), kAc3}}, {}, "DTS "},
      {"registered AC-3, then registered DTS1",
       {0x06, 0x101, {Registration("AC-3"), Registration("DTS1")}},
       {},
       "AC3 "},
      {"E-AC-3 and another format pass, then DTS", {0x06, 0x101, {kEac3, Registration("VC-1"), kDts}}, {}, "DTS "},
  });
}

// Descriptor loops that lie: libdvbpsi hands over only the descriptors that
// fit their loop and the section, and a body is read only as far as its length.
TEST(PmtSignalsTest, CutShortAndLyingDescriptorsAreReadSafely) {
  Descriptor longer = Registration("AC-3");
  longer.lengthDelta = 1;  // one byte more than the loop holds
  // The length byte becomes 2, so parsing goes on at "S1": tag 0x53 with length 0x31, 49 bytes
  // that the loop does not have.
  Descriptor shorter = Registration("DTS1");
  shorter.lengthDelta = -2;  // "DT", then "S1" read as a descriptor that runs past the loop
  // The one-byte body now claims 201 bytes. Since the next descriptor is found by that length, the
  // DTS descriptor behind it is lost as well.
  Descriptor farPast = kAc3;
  farPast.lengthDelta = 200;
  // Where a loop is cut by 2, the three-byte AC-3 descriptor keeps its tag alone and the six-byte
  // registration keeps two of its four identifier bytes. A loop that claims too much still gives
  // DTS, because that descriptor itself lies whole inside the section. A damaged HDMV does not
  // count, which leaves 0x82 with its flag set.
  ExpectDescribed({
      {"registration longer than its loop", {0x06, 0x101, {longer}}, {}, "    "},
      {"registration shorter than its format_identifier", {0x06, 0x101, {shorter}}, {}, "    "},
      {"AC-3 descriptor running far past the section, then DTS", {0x06, 0x101, {farPast, kDts}}, {}, "    "},
      {"empty registration, then DTS", {0x06, 0x101, {{0x05, {}}, kDts}}, {}, "DTS "},
      {"a loop cut inside the registration", {0x06, 0x101, {Registration("AC-3")}, -2}, {}, "    "},
      {"a loop cut after the tag", {0x06, 0x101, {kAc3}, -2}, {}, "    "},
      {"a loop of zero length before the descriptors", {0x06, 0x101, {}, 0}, {}, "    "},
      {"a loop running past the section", {0x06, 0x101, {kDts}, 40}, {}, "DTS "},
      {"HDMV longer than the program loop", {0x82, 0x101}, {{0x05, {'H', 'D', 'M', 'V'}, 3}}, "DTS ", true},
      {"HDMV cut short", {0x82, 0x101}, {{0x05, {'H', 'D', 'M'}}}, "DTS ", true},
  });
}

// The dump prints what the PMT says: 0x06 and 0x82 with their ISO names and
// their own rows' names, whatever the description makes of them.
TEST(PmtSignalsTest, TheDumpShowsThePmtsOwnStreamTypes) {
  OwnedDescription desc(DescCreate());
  DescAddProgram(desc.get(), 1, 0x100);
  const std::string text = PushPmt(
      desc.get(), 1, PmtSection(1, 0x101, {{0x06, 0x101, {Registration("AC-3"), kAc3}}, {0x82, 0x102}}, {kHdmv}));
  // Both streams print as their plain types, 0x82 even with an empty name, while the description
  // below calls them AC-3 and DTS.
  EXPECT_EQ(text, std::string(kPmtHeader) +
                      "    | 0x06 (ISO/IEC 13818-1 Private PES data packets) @ 0x101 (257) "
                      "\tISO/IEC 13818-1 Private PES data packets\n"
                      "    | 0x82 (User Private) @ 0x102 (258) \t\n"
                      " * descriptor : unknown (0x5)\r\n");
  const ProgramDesc& program = desc->programs[0];
  ASSERT_EQ(program.audioCount, 2);
  EXPECT_EQ(program.audioStreams[0].codecCode, FourCc("AC3 "));
  EXPECT_EQ(program.audioStreams[1].codecCode, FourCc("DTS "));
  EXPECT_EQ(program.audioStreams[1].pid, 0x102);
}

}  // namespace

namespace {

// A PMT section with one program descriptor (6 bytes of loop) whose
// program_info_length is set to `programInfoLength`, the CRC made again.
ByteVector PmtWithProgramInfoLength(int programInfoLength) {
  ByteVector section = PmtSection(1, 0x101, {{0x1B, 0x101}}, {kLanguage});
  // program_info_length has 12 bits: its upper four share byte 10 with reserved bits, which are
  // written as ones, and the lower eight fill byte 11. The loop itself starts at byte 12.
  section[10] = static_cast<uint8_t>(0xF0 | ((programInfoLength >> 8) & 0x0F));
  section[11] = static_cast<uint8_t>(programInfoLength & 0xFF);
  const size_t crcAt = section.size() - 4;
  // The CRC covers everything before its own four bytes and is stored high byte first. With the
  // old value libdvbpsi would drop the section for its CRC, and the test would show nothing about
  // the length.
  const uint32_t crc = Crc32Mpeg(section.data(), crcAt);
  for (int i = 0; i < 4; ++i) section[crcAt + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return section;
}

}  // namespace

// libdvbpsi does not bound the program_info loop by the section: a section
// whose program_info_length runs past its own end never reaches it.
TEST(PmtSectionCheckTest, AProgramInfoLoopPastTheSectionIsNotHandedOver) {
  const int sectionLength = static_cast<int>(PmtWithProgramInfoLength(6).size()) - 3;  // 13 + 6 + 5 + 4
  struct Case {
    const char* name;
    int programInfoLength;
    bool refused;
  };
  // The section is 27 bytes long, so sectionLength is 24. Nine fixed bytes and four of CRC leave
  // 11 for the two loops, 6 for the descriptor and 5 for the stream. A length of 11 therefore ends
  // right at the CRC and is let through; 12 takes its first byte and is refused.
  const Case cases[] = {
      {"as written", 6, false},
      {"up to the CRC", sectionLength - 13, false},
      {"one byte into the CRC", sectionLength - 12, true},
      {"the largest length", 0x0FFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsBuilder builder;
    builder.Section(0x100, PmtWithProgramInfoLength(c.programInfoLength));
    const ByteVector bytes = builder.Bytes();
    // The section fits in one packet, so the check can decide from the first packet alone.
    EXPECT_EQ(BeginsPmtSectionPastItsEnd(bytes.data()), c.refused);

    OwnedDescription desc(DescCreate());
    DescAddProgram(desc.get(), 1, 0x100);
    PsiDecoder* decoder = AttachPmtDecoder(desc.get(), 1);
    ASSERT_NE(decoder, nullptr);
    StdoutCapture capture;
    // Goes through PushPmtPacket, not the plain PushPacket, to see that the check is really
    // applied on the way to the decoder. A missing dump is the sign that the section was held
    // back.
    PushPmtPacket(decoder, bytes.data());
    DetachPmtDecoder(decoder);
    EXPECT_EQ(capture.Text().find("New active PMT") == std::string::npos, c.refused);
  }

  // Only a packet that begins a PMT section whose header it holds is read.
  TsBuilder builder;
  // Starts from a packet that is refused as it stands, so each change below must by itself turn
  // the answer to false.
  builder.Section(0x100, PmtWithProgramInfoLength(0x0FFF));
  ByteVector packet = builder.Bytes();
  packet[1] &= ~0x40;  // no payload_unit_start
  EXPECT_FALSE(BeginsPmtSectionPastItsEnd(packet.data()));
  // Sets the start flag again, so that the pointer_field alone is tested next.
  packet[1] |= 0x40;
  // The section would begin at byte 5 + 180 = 185, which leaves three bytes of the packet for a
  // header that needs twelve.
  packet[4] = 180;  // pointer_field: the header would lie past the packet
  EXPECT_FALSE(BeginsPmtSectionPastItsEnd(packet.data()));
  // With the pointer back at 0 the section begins at byte 5, so the next line changes its
  // table_id, which is 0x02 for a PMT.
  packet[4] = 0;
  packet[5] = 0x42;  // another table
  EXPECT_FALSE(BeginsPmtSectionPastItsEnd(packet.data()));
}
