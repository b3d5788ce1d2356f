// Program and stream discovery from the decoded PAT and PMT: every use of
// libdvbpsi lives behind this header and pmt_listing.h. The handlers print
// table dumps on standard output and fill the description through the host
// library.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

struct dvbpsi_s;
struct dvbpsi_pat_s;
struct dvbpsi_pmt_s;
struct dvbpsi_pmt_es_s;

// One libdvbpsi handle with one table decoder attached.
using PsiDecoder = dvbpsi_s;

// `description` is the MediaFileDesc given when the decoder was attached. Both
// handlers release the table they receive.
void PatHandler(void* description, dvbpsi_pat_s* pat);
void PmtHandler(void* description, dvbpsi_pmt_s* pmt);

// Appends the stream to the program when its type has a row in the
// stream-type table, names it and marks its start time as unknown. The
// stream added, or null.
StreamDesc* AddElementaryStream(ProgramDesc* program, uint8_t streamType, uint16_t pid);

// The stream type whose row of the stream-type table describes the stream:
// the PMT's own, unless a descriptor of the program or of the stream signals
// another.
uint8_t DescribedStreamType(const dvbpsi_pmt_s& pmt, const dvbpsi_pmt_es_s& stream);

// Null when the handle or the decoder cannot be made; a null decoder takes no
// packets and detaching it does nothing.
PsiDecoder* AttachPatDecoder(MediaFileDesc* description);
PsiDecoder* AttachPmtDecoder(MediaFileDesc* description, uint16_t programNumber);
// The same with a handler of the caller's, which releases the tables it gets.
using PatTableHandler = void (*)(void* context, dvbpsi_pat_s* pat);
using PmtTableHandler = void (*)(void* context, dvbpsi_pmt_s* pmt);
PsiDecoder* AttachPatDecoderTo(PatTableHandler handler, void* context);
PsiDecoder* AttachPmtDecoderTo(uint16_t programNumber, PmtTableHandler handler, void* context);
// `packet` points at a sync byte; the library reads the 188 bytes from there,
// and on a payload_unit_start packet whose adaptation_field_length is larger
// than the packet allows it reads the pointer_field up to byte 260: the buffer
// behind `packet` must hold at least 261 bytes (the probe's holds 4096).
void PushPacket(PsiDecoder* decoder, const uint8_t* packet);
// As PushPacket, for a PMT decoder: a packet that begins a PMT section whose
// program_info_length runs past the section's own end is not handed over.
void PushPmtPacket(PsiDecoder* decoder, const uint8_t* packet);
// 1 when the packet begins a PMT section (table_id 0x02 at its pointer_field)
// whose header lies in the packet and whose program_info loop would end
// beyond the section: program_info_length + 13 > section_length.
bool BeginsPmtSectionPastItsEnd(const uint8_t* packet);
void DetachPatDecoder(PsiDecoder* decoder);
void DetachPmtDecoder(PsiDecoder* decoder);
