// The key-frame test over the head of a picture's PES payload.
#include "demux/key_frame.h"

#include <gtest/gtest.h>

#include "abi/host_records.h"
#include "tests/support/picture_bytes.h"

namespace {

using Answer = KeyFrameAnswer;
using Kind = KeyFrameKind;
using Syntax = KeyFrameSyntax;

H264Picture H264(PictureType type, bool idr, bool recoveryPoint) {
  H264Picture picture;
  picture.type = type;
  picture.idr = idr;
  picture.parameterSets = idr || recoveryPoint || type == PictureType::kI;
  picture.recoveryPoint = recoveryPoint;
  return picture;
}

// Takes the picture by value, so a shared one such as iOfSliceTypeTwo can be passed without being
// changed. The size is in bytes of user data.
H264Picture With(H264Picture picture, size_t userDataSei, bool zeroUserData = false) {
  picture.userDataSei = userDataSei;
  picture.zeroUserData = zeroUserData;
  return picture;
}

// One row of the table: a payload and the verdict expected for it. Rows that expect kNotKeyFrame
// pair it with Kind::kNone, and no row expects kNeedMore, since the bytes hold a complete picture.
struct Case {
  const char* name;
  Syntax syntax;
  ByteVector bytes;
  Answer answer;
  Kind kind;
};

std::vector<Case> WholePictures() {
  H264Picture iOfSliceTypeTwo = H264(PictureType::kI, false, false);
  iOfSliceTypeTwo.sliceTypesAllSame = false;
  H264Picture laterSlice = H264(PictureType::kI, false, false);
  laterSlice.firstMbInSlice = 396;
  H264Picture pOfSliceTypeZero = H264(PictureType::kP, false, false);
  pOfSliceTypeZero.sliceTypesAllSame = false;
  return {
      {"H.264 IDR", Syntax::kH264, H264PictureBytes(H264(PictureType::kI, true, false)), Answer::kKeyFrame,
       Kind::kH264Idr},
      {"H.264 IDR behind a 700-byte user-data SEI", Syntax::kH264,
       H264PictureBytes(With(H264(PictureType::kI, true, false), 700)), Answer::kKeyFrame, Kind::kH264Idr},
      {"H.264 recovery point", Syntax::kH264, H264PictureBytes(H264(PictureType::kI, false, true)), Answer::kKeyFrame,
       Kind::kH264RecoveryPoint},
      {"H.264 recovery point behind a user-data SEI", Syntax::kH264,
       H264PictureBytes(With(H264(PictureType::kI, false, true), 300)), Answer::kKeyFrame, Kind::kH264RecoveryPoint},
      // The zeros get emulation-prevention bytes: counted as payload, they
      // would put the next message's header in the wrong place.
      {"H.264 recovery point behind a user-data SEI of zero bytes", Syntax::kH264,
       H264PictureBytes(With(H264(PictureType::kI, false, true), 301, true)), Answer::kKeyFrame,
       Kind::kH264RecoveryPoint},
      {"H.264 recovery point on a P picture", Syntax::kH264, H264PictureBytes(H264(PictureType::kP, false, true)),
       Answer::kKeyFrame, Kind::kH264RecoveryPoint},
      {"H.264 I slice (slice_type 7)", Syntax::kH264, H264PictureBytes(H264(PictureType::kI, false, false)),
       Answer::kKeyFrame, Kind::kH264ISlice},
      {"H.264 I slice (slice_type 2) behind a user-data SEI", Syntax::kH264,
       H264PictureBytes(With(iOfSliceTypeTwo, 500)), Answer::kKeyFrame, Kind::kH264ISlice},
      {"H.264 I slice behind a user-data SEI of zero bytes", Syntax::kH264,
       H264PictureBytes(With(H264(PictureType::kI, false, false), 64, true)), Answer::kKeyFrame, Kind::kH264ISlice},
      {"H.264 P slice (slice_type 5)", Syntax::kH264, H264PictureBytes(H264(PictureType::kP, false, false)),
       Answer::kNotKeyFrame, Kind::kNone},
      {"H.264 P slice (slice_type 0)", Syntax::kH264, H264PictureBytes(pOfSliceTypeZero), Answer::kNotKeyFrame,
       Kind::kNone},
      {"H.264 B slice behind a user-data SEI", Syntax::kH264,
       H264PictureBytes(With(H264(PictureType::kB, false, false), 200)), Answer::kNotKeyFrame, Kind::kNone},
      {"H.264 I slice that is not the picture's first", Syntax::kH264, H264PictureBytes(laterSlice),
       Answer::kNotKeyFrame, Kind::kNone},
      {"MPEG-2 I picture behind sequence and GOP headers", Syntax::kMpegVideo,
       MpegVideoPictureBytes(PictureType::kI, true), Answer::kKeyFrame, Kind::kMpegIPicture},
      {"MPEG-2 I picture alone", Syntax::kMpegVideo, MpegVideoPictureBytes(PictureType::kI, false), Answer::kKeyFrame,
       Kind::kMpegIPicture},
      {"MPEG-2 P picture", Syntax::kMpegVideo, MpegVideoPictureBytes(PictureType::kP, false), Answer::kNotKeyFrame,
       Kind::kNone},
      {"MPEG-2 B picture", Syntax::kMpegVideo, MpegVideoPictureBytes(PictureType::kB, false), Answer::kNotKeyFrame,
       Kind::kNone},
      {"VC-1 sequence header", Syntax::kVc1, Vc1FrameBytes(true, true), Answer::kKeyFrame, Kind::kVc1SequenceHeader},
      {"VC-1 entry point", Syntax::kVc1, Vc1FrameBytes(false, true), Answer::kKeyFrame, Kind::kVc1EntryPoint},
      {"VC-1 frame alone", Syntax::kVc1, Vc1FrameBytes(false, false), Answer::kNotKeyFrame, Kind::kNone},
      {"MPEG-4 I-VOP behind the configuration", Syntax::kMpeg4Visual, Mpeg4VopBytes(PictureType::kI, true, true),
       Answer::kKeyFrame, Kind::kMpeg4IVop},
      {"MPEG-4 I-VOP alone", Syntax::kMpeg4Visual, Mpeg4VopBytes(PictureType::kI, false, false), Answer::kKeyFrame,
       Kind::kMpeg4IVop},
      {"MPEG-4 P-VOP", Syntax::kMpeg4Visual, Mpeg4VopBytes(PictureType::kP, false, true), Answer::kNotKeyFrame,
       Kind::kNone},
      {"MPEG-4 B-VOP", Syntax::kMpeg4Visual, Mpeg4VopBytes(PictureType::kB, false, false), Answer::kNotKeyFrame,
       Kind::kNone},
      // A syntax that is not looked into has no key frames.
      {"no syntax", Syntax::kNone, H264PictureBytes(H264(PictureType::kI, true, false)), Answer::kNotKeyFrame,
       Kind::kNone},
  };
}

// Passes the complete payload in one call and checks answer and kind separately, so a right answer
// given for the wrong reason still fails.
TEST(KeyFrameTest, TellsKeyFramesFromTheHeadOfThePayload) {
  for (const Case& c : WholePictures()) {
    SCOPED_TRACE(c.name);
    const KeyFrameVerdict verdict = DetectKeyFrame(c.syntax, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(verdict.answer, c.answer);
    EXPECT_EQ(verdict.kind, c.kind);
  }
}

// Cut anywhere, a picture's head gives its whole verdict or asks for more:
// never another verdict, and never a read past the bytes at hand (each cut
// is a buffer of its own, for the sanitizers).
TEST(KeyFrameTest, CutPayloadGivesTheVerdictOrAsksForMore) {
  for (const Case& c : WholePictures()) {
    SCOPED_TRACE(c.name);
    // The reference is the verdict on the full bytes, not the table's columns: this test checks
    // that cuts agree with the whole, and the test above checks that the whole is right.
    const KeyFrameVerdict whole = DetectKeyFrame(c.syntax, c.bytes.data(), c.bytes.size());
    // The full size stands for "no cut has decided yet". It cannot be mistaken for a real cut,
    // because the loop ends at one byte less.
    size_t firstDecided = c.bytes.size();
    for (size_t length = 0; length < c.bytes.size(); ++length) {
      const ByteVector cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const KeyFrameVerdict verdict = DetectKeyFrame(c.syntax, cut.data(), cut.size());
      // Asking for more is accepted at whatever length it happens, even after a shorter cut has
      // already decided.
      if (verdict.answer == Answer::kNeedMore) continue;
      ASSERT_EQ(verdict.answer, whole.answer) << "cut at " << length;
      ASSERT_EQ(verdict.kind, whole.kind) << "cut at " << length;
      if (firstDecided == c.bytes.size()) firstDecided = length;
    }
    // Only the picture's own headers are needed, not its slice data.
    if (c.syntax != Syntax::kNone) {
      // With a picture of 1000 bytes, some cut shorter than 700 must already decide. If none did,
      // firstDecided is still the full size and the check fails. The subtraction is unsigned, so a
      // new row needs a picture longer than 300 bytes.
      EXPECT_LT(firstDecided, c.bytes.size() - 300);
    }
  }
}

TEST(KeyFrameTest, BytesWithoutAPictureAskForMore) {
  const ByteVector filler = FillerBytes(500);
  // Ends before any slice, so nothing here settles the question: the slice that does may still
  // follow.
  const ByteVector parameterSetsOnly = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1F};
  // Syntax::kNone is left out because it does not ask for more: the table expects kNotKeyFrame
  // from it even for a whole IDR picture.
  for (Syntax syntax : {Syntax::kH264, Syntax::kMpegVideo, Syntax::kVc1, Syntax::kMpeg4Visual}) {
    SCOPED_TRACE(static_cast<int>(syntax));
    // A null pointer with length 0 is valid input and counts as too few bytes, not as a picture
    // without a key frame.
    EXPECT_EQ(DetectKeyFrame(syntax, nullptr, 0).answer, Answer::kNeedMore);
    EXPECT_EQ(DetectKeyFrame(syntax, filler.data(), filler.size()).answer, Answer::kNeedMore);
  }
  EXPECT_EQ(DetectKeyFrame(Syntax::kH264, parameterSetsOnly.data(), parameterSetsOnly.size()).answer,
            Answer::kNeedMore);
  // A slice of an MPEG-2 picture whose header lies behind: the PES does not begin the picture.
  const ByteVector slice = {0x00, 0x00, 0x01, 0x05, 0x11, 0x22};
  // Unlike the inputs above, this one gets a final answer: a slice met before a picture header
  // already shows that the payload starts inside a picture, so further bytes would not change the
  // verdict.
  EXPECT_EQ(DetectKeyFrame(Syntax::kMpegVideo, slice.data(), slice.size()).answer, Answer::kNotKeyFrame);
}

TEST(KeyFrameTest, SyntaxFollowsTheCodecCode) {
  // Codes are four characters long, shorter ones padded with spaces as in "VC1 ", because the loop
  // reads code[0] to code[3]. An audio code and a blank one must both give kNone.
  const std::pair<const char*, Syntax> cases[] = {
      {"T264", Syntax::kH264},        {"H264", Syntax::kH264}, {"MP2V", Syntax::kMpegVideo},
      {"MP1V", Syntax::kMpegVideo},   {"TVC1", Syntax::kVc1},  {"VC1 ", Syntax::kVc1},
      {"MP4V", Syntax::kMpeg4Visual}, {"TAAC", Syntax::kNone}, {"    ", Syntax::kNone},
  };
  for (const auto& [code, syntax] : cases) {
    SCOPED_TRACE(code);
    // Packs the first character into the lowest byte: "T264" becomes 0x34363254. The casts from
    // char rely on plain ASCII codes, since a negative char would spread its sign bits over the
    // higher bytes.
    const uint32_t value = static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
                           static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
    EXPECT_EQ(KeyFrameSyntaxOf(value), syntax);
  }
}

}  // namespace
