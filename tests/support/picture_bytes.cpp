// Elementary-stream bytes of single pictures for tests.
#include "tests/support/picture_bytes.h"

#include "tests/support/bit_writer.h"

namespace {

void Append(ByteVector& out, const ByteVector& more) { out.insert(out.end(), more.begin(), more.end()); }

void StartCode(ByteVector& out, uint8_t code) { Append(out, {0x00, 0x00, 0x01, code}); }

// An SEI value (payloadType or payloadSize): 0xFF for every 255, then the rest.
void SeiValue(ByteVector& out, size_t value) {
  for (; value >= 255; value -= 255) out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

ByteVector FillerBytes(size_t count) {
  ByteVector bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(0x20 + i % 0xD0);
  return bytes;
}

ByteVector H264PictureBytes(const H264Picture& picture) {
  ByteVector out = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};  // access unit delimiter, primary_pic_type 7
  if (picture.parameterSets) {
    Append(out, {0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9, 0x40, 0x50, 0x05, 0xBB, 0x01, 0x10});
    Append(out, {0x00, 0x00, 0x00, 0x01, 0x68, 0xEB, 0xE3, 0xCB, 0x22, 0xC0});
  }
  if (picture.userDataSei > 0 || picture.recoveryPoint) {
    ByteVector sei;
    if (picture.userDataSei > 0) {
      SeiValue(sei, 5);  // user_data_unregistered: a 16-byte UUID and the encoder's text
      SeiValue(sei, picture.userDataSei);
      const ByteVector payload =
          picture.zeroUserData ? ByteVector(picture.userDataSei, 0x00) : FillerBytes(picture.userDataSei);
      Append(sei, payload);
    }
    if (picture.recoveryPoint) {
      // recovery_frame_cnt 0, exact_match_flag 1, broken_link_flag 0,
      // changing_slice_group_idc 0, then the payload's alignment bits.
      SeiValue(sei, 6);
      SeiValue(sei, 1);
      sei.push_back(0xC4);
    }
    sei.push_back(0x80);  // rbsp_trailing_bits
    Append(out, WithEmulationPrevention({0x00, 0x00, 0x01, 0x06}, sei));
  }

  const uint32_t typeBase = picture.type == PictureType::kP ? 0 : picture.type == PictureType::kB ? 1 : 2;
  BitWriter header;
  header.Ue(picture.firstMbInSlice).Ue(typeBase + (picture.sliceTypesAllSame ? 5 : 0)).Ue(0);  // pic_parameter_set_id
  header.Bits(0x2A, 8).Trailing();  // frame_num and the rest, as far as the test goes
  const uint8_t nalHeader = picture.idr ? 0x65 : picture.type == PictureType::kB ? 0x01 : 0x41;
  Append(out, WithEmulationPrevention({0x00, 0x00, 0x01, nalHeader}, header.bytes()));
  Append(out, FillerBytes(picture.sliceBytes));
  return out;
}

ByteVector MpegVideoPictureBytes(PictureType type, bool sequenceHeader, size_t sliceBytes) {
  ByteVector out;
  if (sequenceHeader) {
    StartCode(out, 0xB3);  // 720x576, 4:3, 25 frames/s
    Append(out, {0x2D, 0x02, 0x40, 0x23, 0xFF, 0xFF, 0xE0, 0x18});
    StartCode(out, 0xB5);  // sequence extension
    Append(out, {0x14, 0x8A, 0x00, 0x01, 0x00, 0x00});
    StartCode(out, 0xB8);  // group_of_pictures_header
    Append(out, {0x00, 0x08, 0x00, 0x40});
  }
  // temporal_reference 5, picture_coding_type 1 (I), 2 (P) or 3 (B), vbv_delay.
  const uint8_t coding = type == PictureType::kI ? 1 : type == PictureType::kP ? 2 : 3;
  StartCode(out, 0x00);
  Append(out, {0x01, static_cast<uint8_t>(0x40 | coding << 3 | 0x07), 0xFF, 0xF8});
  StartCode(out, 0x01);  // the first slice
  Append(out, FillerBytes(sliceBytes));
  return out;
}

ByteVector Vc1FrameBytes(bool sequenceHeader, bool entryPoint, size_t frameBytes) {
  ByteVector out;
  if (sequenceHeader) {
    StartCode(out, 0x0F);
    Append(out, {0xDB, 0xFE, 0x3B, 0xF2, 0x1B, 0xCA, 0x3F, 0x9D, 0x44, 0x08});
  }
  if (entryPoint) {
    StartCode(out, 0x0E);
    Append(out, {0x5A, 0xE7, 0xF8, 0xAF, 0x1C});
  }
  StartCode(out, 0x0D);
  Append(out, FillerBytes(frameBytes));
  return out;
}

ByteVector Mpeg4VopBytes(PictureType type, bool configuration, bool gov, size_t vopBytes) {
  ByteVector out;
  if (configuration) {
    StartCode(out, 0xB0);  // visual_object_sequence, profile_and_level_indication
    out.push_back(0xF5);
    StartCode(out, 0xB5);  // visual_object
    Append(out, {0x89, 0x13});
    StartCode(out, 0x00);  // video_object
    StartCode(out, 0x20);  // video_object_layer
    Append(out, {0x00, 0xC4, 0x88, 0xBA, 0x98, 0x51});
  }
  if (gov) {
    StartCode(out, 0xB3);
    Append(out, {0x00, 0x10, 0x07});
  }
  // vop_coding_type 0 (I), 1 (P), 2 (B) in the top two bits.
  const uint8_t coding = type == PictureType::kI ? 0 : type == PictureType::kP ? 1 : 2;
  StartCode(out, 0xB6);
  out.push_back(static_cast<uint8_t>(coding << 6 | 0x10));
  Append(out, FillerBytes(vopBytes));
  return out;
}
