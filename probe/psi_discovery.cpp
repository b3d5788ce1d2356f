// PAT and PMT handlers, the stream-type lookup and the descriptor signals
// behind them, and the decoder handles of libdvbpsi (section gathering,
// CRC-32 and continuity are its own).
#include "probe/psi_discovery.h"

#include <cstdbool>
#include <cstdio>

// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
// clang-format on

#include "abi/host_libraries.h"
#include "packet/transport_packet.h"
#include "probe/ansi_text.h"
#include "probe/dts_payload_check.h"
#include "probe/stream_signal_table.h"
#include "probe/stream_type_table.h"

namespace {

constexpr uint8_t kCaDescriptorTag = 0x09;   // ISO/IEC 13818-1 2.6.16
constexpr uint8_t kIodDescriptorTag = 0x1D;  // ISO/IEC 13818-1 2.6.40

constexpr size_t kStreamNameUnits = sizeof(StreamDesc::streamName) / sizeof(char16_t);
constexpr size_t kStreamDescriptionUnits = sizeof(StreamDesc::streamDescription) / sizeof(char16_t);

// The library's own complaints (CRC errors, discontinuities) go to standard error.
void PrintLibraryMessage(dvbpsi_t*, const dvbpsi_msg_level_t level, const char* message) {
  const char* kind = level == DVBPSI_MSG_ERROR ? "error" : level == DVBPSI_MSG_WARN ? "warning" : "debug";
  std::fprintf(stderr, "libdvbpsi %s: %s\n", kind, message ? message : "");
}

void PrintProgramDescriptors(const dvbpsi_descriptor_t* descriptor) {
  for (; descriptor; descriptor = descriptor->p_next) {
    if (descriptor->i_tag == kIodDescriptorTag) {
      std::printf(" * descriptor : IOD (0x1d)\r\n");
    } else if (descriptor->i_tag == kCaDescriptorTag) {
      // CA_system_ID is the first 16 bits of the body; a shorter body has none.
      if (descriptor->i_length >= 2 && descriptor->p_data) {
        const unsigned systemId = static_cast<unsigned>(descriptor->p_data[0]) << 8 | descriptor->p_data[1];
        std::printf(" * descriptor : CA (0x9) SysID 0x%x\r\n", systemId);
      } else {
        std::printf(" * descriptor : CA (0x9)\r\n");
      }
    } else {
      std::printf(" * descriptor : unknown (0x%x)\r\n", static_cast<unsigned>(descriptor->i_tag));
    }
  }
}

ProgramDesc* FindProgram(MediaFileDesc& desc, uint32_t programNumber) {
  for (int32_t i = 0; i < desc.programCount; ++i)
    if (desc.programs[i].programNumber == programNumber) return &desc.programs[i];
  return nullptr;
}

// The first descriptor of the loop that signals a stream of this type, in
// section order. libdvbpsi hands over only descriptors that fit inside their
// loop and the section, each with its i_length body bytes at p_data.
const StreamSignal* FirstSignal(uint8_t streamType, SignalLoop loop, const dvbpsi_descriptor_t* descriptor) {
  for (; descriptor; descriptor = descriptor->p_next) {
    const DescriptorBytes bytes{descriptor->i_tag, descriptor->p_data ? descriptor->i_length : uint8_t{0},
                                descriptor->p_data};
    if (const StreamSignal* signal = FindStreamSignal(streamType, loop, bytes)) return signal;
  }
  return nullptr;
}

dvbpsi_t* NewHandle() { return dvbpsi_new(&PrintLibraryMessage, DVBPSI_MSG_ERROR); }

}  // namespace

// The program_info loop comes before the stream's ES_info loop in the
// section, so on conflicting signals it decides first.
uint8_t DescribedStreamType(const dvbpsi_pmt_t& pmt, const dvbpsi_pmt_es_t& es) {
  const StreamSignal* signal = FirstSignal(es.i_type, SignalLoop::kProgramInfo, pmt.p_first_descriptor);
  if (!signal) signal = FirstSignal(es.i_type, SignalLoop::kStreamInfo, es.p_first_descriptor);
  return signal ? signal->describedAs : es.i_type;
}

void PatHandler(void* description, dvbpsi_pat_t* pat) {
  auto* desc = static_cast<MediaFileDesc*>(description);
  std::printf("\n");
  std::printf("New PAT\n");
  std::printf("  transport_stream_id : %d\n", static_cast<int>(pat->i_ts_id));
  std::printf("  version_number      : %d\n", static_cast<int>(pat->i_version));
  std::printf("    | program_number @ [NIT|PMT]_PID\n");
  for (const dvbpsi_pat_program_t* program = pat->p_first_program; program; program = program->p_next) {
    // program_number 0 carries the network PID, not a program.
    if (program->i_number != 0) DescAddProgram(desc, program->i_number, program->i_pid);
    std::printf("    | %14d @ 0x%x (%d)\n", static_cast<int>(program->i_number), static_cast<unsigned>(program->i_pid),
                static_cast<int>(program->i_pid));
  }
  std::printf("  active              : %d\n", pat->b_current_next ? 1 : 0);
  std::fflush(stdout);
  dvbpsi_pat_delete(pat);
}

void PmtHandler(void* description, dvbpsi_pmt_t* pmt) {
  auto* desc = static_cast<MediaFileDesc*>(description);
  std::printf("\n");
  std::printf("New active PMT\n");
  std::printf("  program_number : %d\n", static_cast<int>(pmt->i_program_number));
  std::printf("  version_number : %d\n", static_cast<int>(pmt->i_version));
  std::printf("  PCR_PID        : 0x%x (%d)\n", static_cast<unsigned>(pmt->i_pcr_pid),
              static_cast<int>(pmt->i_pcr_pid));
  std::printf("    | type @ elementary_PID\n");
  if (ProgramDesc* program = FindProgram(*desc, pmt->i_program_number)) {
    for (const dvbpsi_pmt_es_t* es = pmt->p_first_es; es; es = es->p_next) {
      const StreamTypeEntry* entry = FindStreamType(es->i_type);
      std::printf("    | 0x%02x (%s) @ 0x%x (%d) \t%s\n", static_cast<unsigned>(es->i_type),
                  StreamTypeIsoName(es->i_type), static_cast<unsigned>(es->i_pid), static_cast<int>(es->i_pid),
                  entry ? entry->name : "");
      // The dump shows what the PMT says; the description what it signals.
      const uint8_t described = DescribedStreamType(*pmt, *es);
      if (described == kUnregisteredDtsType) {
        if (StreamDesc* stream = AddElementaryStream(program, kDtsRowType, es->i_pid))
          stream->streamFlags |= kStreamNeedsDtsCore;
      } else {
        AddElementaryStream(program, described, es->i_pid);
      }
    }
    PrintProgramDescriptors(pmt->p_first_descriptor);
  }
  std::fflush(stdout);
  dvbpsi_pmt_delete(pmt);
}

StreamDesc* AddElementaryStream(ProgramDesc* program, uint8_t streamType, uint16_t pid) {
  const StreamTypeEntry* entry = FindStreamType(streamType);
  if (!entry) return nullptr;
  StreamDesc* stream = DescAddStream(program, entry->mediaKind, pid, entry->codecCode);
  if (!stream) return nullptr;
  WidenAnsiText(entry->name, stream->streamName, kStreamNameUnits);
  WidenAnsiText(entry->description, stream->streamDescription, kStreamDescriptionUnits);
  stream->startTime = -1;
  return stream;
}

PsiDecoder* AttachPatDecoderTo(PatTableHandler handler, void* context) {
  dvbpsi_t* handle = NewHandle();
  if (!handle) return nullptr;
  if (!dvbpsi_pat_attach(handle, handler, context)) {
    dvbpsi_delete(handle);
    return nullptr;
  }
  return handle;
}

PsiDecoder* AttachPmtDecoderTo(uint16_t programNumber, PmtTableHandler handler, void* context) {
  dvbpsi_t* handle = NewHandle();
  if (!handle) return nullptr;
  if (!dvbpsi_pmt_attach(handle, programNumber, handler, context)) {
    dvbpsi_delete(handle);
    return nullptr;
  }
  return handle;
}

PsiDecoder* AttachPatDecoder(MediaFileDesc* description) { return AttachPatDecoderTo(&PatHandler, description); }

PsiDecoder* AttachPmtDecoder(MediaFileDesc* description, uint16_t programNumber) {
  return AttachPmtDecoderTo(programNumber, &PmtHandler, description);
}

void PushPacket(PsiDecoder* decoder, const uint8_t* packet) {
  // The library takes a non-const pointer but only reads the packet.
  if (decoder) dvbpsi_packet_push(decoder, const_cast<uint8_t*>(packet));
}

bool BeginsPmtSectionPastItsEnd(const uint8_t* packet) {
  if (!StartsUnit(packet) || !CarriesPayload(packet)) return false;
  const int32_t pointerAt = PayloadOffset(packet);
  if (pointerAt >= kTransportPacketSize) return false;
  const int32_t section = pointerAt + 1 + packet[pointerAt];
  // table_id to program_info_length: 12 bytes (ISO/IEC 13818-1 Table 2-33).
  if (section + 12 > kTransportPacketSize || packet[section] != 0x02) return false;
  const int32_t sectionLength = ((packet[section + 1] & 0x0F) << 8) | packet[section + 2];
  const int32_t programInfoLength = ((packet[section + 10] & 0x0F) << 8) | packet[section + 11];
  return programInfoLength + 13 > sectionLength;
}

// libdvbpsi 1.3's PMT decoder bounds each stream's ES_info loop by the section
// but not the program_info loop: a program_info_length past the section makes
// it read descriptors beyond its section buffer, by up to 4 KB. Such a section
// describes no stream anyway (its stream loop would begin beyond its end).
void PushPmtPacket(PsiDecoder* decoder, const uint8_t* packet) {
  if (BeginsPmtSectionPastItsEnd(packet)) return;
  PushPacket(decoder, packet);
}

void DetachPatDecoder(PsiDecoder* decoder) {
  if (!decoder) return;
  dvbpsi_pat_detach(decoder);
  dvbpsi_delete(decoder);
}

void DetachPmtDecoder(PsiDecoder* decoder) {
  if (!decoder) return;
  dvbpsi_pmt_detach(decoder);
  dvbpsi_delete(decoder);
}
