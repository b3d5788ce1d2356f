// The stand-in decoder manager's layout of the two parameter blocks of a
// StreamDesc, and the meaning of its bit rate. The manager writes the blocks
// field by field at these offsets and nowhere else, so it never touches the
// plug-in's frameCount (432..435) or audioDuration (472..479), nor anything
// from streamFlags (452) or startTime (488) on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/host_records.h"

// ---- Video block: the manager gets a pointer to StreamDesc offset 416 ----------
//
// offset  block  type     field
// 416     0      uint32   width in pixels (after cropping), 0 until known
// 420     4      uint32   height in pixels (after cropping), 0 until known
// 424     8      double   frame rate in frames per second, 0.0 until known
// 432     16     -        frameCount: the plug-in's, never written here
// 436     20     uint16   display aspect ratio, horizontal part (0 unknown)
// 438     22     uint16   display aspect ratio, vertical part (0 unknown)
// 440     24     uint32   profile as the codec numbers it: MPEG-2 profile (4 Main,
//                         5 Simple, 1 High...), H.264 profile_idc, MPEG-4 Part 2
//                         profile (the high nibble of profile_and_level_indication),
//                         VC-1 3 (advanced); 0 unknown
// 444     28     uint32   level as the codec numbers it: MPEG-2 level (8 Main, 4 High...),
//                         H.264 level_idc, MPEG-4 Part 2 level (low nibble), VC-1 LEVEL
// 448     32     uint32   scan: 0 unknown, 1 progressive, 2 interlaced (the sequence may
//                         hold interlaced pictures)
//
// width, height and frameRate are written together, once all three are known,
// and after them the other fields. The block's bytes end at 452.
constexpr size_t kVideoWidthOffset = 0;
constexpr size_t kVideoHeightOffset = 4;
constexpr size_t kVideoFrameRateOffset = 8;
constexpr size_t kVideoAspectXOffset = 20;
constexpr size_t kVideoAspectYOffset = 22;
constexpr size_t kVideoProfileOffset = 24;
constexpr size_t kVideoLevelOffset = 28;
constexpr size_t kVideoScanOffset = 32;
constexpr size_t kVideoBlockEnd = 36;

constexpr uint32_t kScanUnknown = 0;
constexpr uint32_t kScanProgressive = 1;
constexpr uint32_t kScanInterlaced = 2;

// ---- Audio block: the manager gets a pointer to StreamDesc offset 456 ----------
//
// offset  block  type     field
// 456     0      uint32   sample rate in Hz
// 460     4      uint32   channels, the LFE channel included (5.1 is 6)
// 464     8      uint32   DTS: bits per sample of the core (16, 20 or 24); every other
//                         codec, which has no sample depth: samples per frame (MPEG
//                         audio 384, 1152 or 576; AAC 1024 per raw data block; AC-3
//                         1536; E-AC-3 256 per block)
// 468     12     uint32   codec detail: MPEG audio layer (1..3), AAC audio object type
//                         (2 for LC), AC-3 / E-AC-3 bsid, DTS 0
// 472     16     -        audioDuration: the plug-in's, never written here
// 480..487               free, never written
//
// The four words and the stream's bitRate are written together, once the bit
// rate is known as well (for AAC after 16 frames), so the plug-in, which stops
// handing packets to a stream whose first three words are known, sees the bit
// rate at the same time.
constexpr size_t kAudioSampleRateOffset = 0;
constexpr size_t kAudioChannelsOffset = 4;
constexpr size_t kAudioSampleWordOffset = 8;
constexpr size_t kAudioDetailOffset = 12;
constexpr size_t kAudioBlockEnd = 16;

// bitRate (StreamDesc offset 408) is in bits per second. Video streams get it
// only where the header states it (MPEG-1/2 bit_rate, H.264 HRD, MPEG-4 Part 2
// VBV parameters, VC-1 HRD), otherwise it stays 0.

// ---- Where the blocks lie in the StreamDesc ---------------------------------------
constexpr size_t kVideoBlockStart = offsetof(StreamDesc, videoParams);
constexpr size_t kAudioBlockStart = offsetof(StreamDesc, audioParams);
static_assert(kVideoBlockStart == 416 && kAudioBlockStart == 456);
static_assert(kVideoBlockStart + kVideoFrameRateOffset == offsetof(StreamDesc, frameRate));
static_assert(kVideoBlockStart + kVideoFrameRateOffset + 8 <= offsetof(StreamDesc, frameCount));
static_assert(kVideoBlockStart + kVideoAspectXOffset >= offsetof(StreamDesc, frameCount) + 4);
static_assert(kVideoBlockStart + kVideoBlockEnd <= offsetof(StreamDesc, streamFlags));
static_assert(kVideoBlockStart + kVideoScanOffset + 4 == kVideoBlockStart + kVideoBlockEnd);
static_assert(kAudioBlockStart + kAudioBlockEnd <= offsetof(StreamDesc, audioDuration));
static_assert(kAudioBlockStart + kAudioDetailOffset + 4 == kAudioBlockStart + kAudioBlockEnd);
