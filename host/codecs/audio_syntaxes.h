// The frame syntaxes that AudioFrameReader walks, one per codec family; each
// lives in its own file.
#pragma once

#include "host/codecs/audio_frames.h"

// MPEG-1/2/2.5 audio layers I-III (ISO/IEC 11172-3, 13818-3).
const FrameSyntax& MpegAudioSyntax();
// AAC in ADTS frames (ISO/IEC 13818-7, 14496-3).
const FrameSyntax& AdtsSyntax();
// AC-3 and E-AC-3 sync frames (ATSC A/52), told apart by their bsid.
const FrameSyntax& Ac3Syntax();
// DTS core frames in the 16-bit big-endian form (ETSI TS 102 114).
const FrameSyntax& DtsSyntax();
