// The PAT and PMTs of a file as plain lists.
#include "probe/pmt_listing.h"

#include <sys/types.h>  // ssize_t, which the libdvbpsi headers use without declaring it

#include <cstdbool>

// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
// clang-format on

#include "packet/transport_packet.h"
#include "probe/psi_discovery.h"
#include "probe/stream_type_table.h"

namespace {

// Collects the streams of a file's PMTs through decoder callbacks that write into one Listing
// local to the reading function. The read loop has two stages: packets of PID 0 go to the PAT
// decoder until ListPat has recorded a program, then each program gets its own decoder, whose
// callback ListPmt fills that program's record. The callbacks set patSeen and pmtSeen, and the
// loop tests them after pushing packets to change stage or stop.
struct ListedProgram {
  uint16_t number = 0;
  uint16_t pmtPid = 0;
  bool pmtPidOfEarlierProgram = false;
  PsiDecoder* decoder = nullptr;
  bool pmtSeen = false;
  std::vector<ListedStream> streams;
};

struct Listing {
  bool patSeen = false;
  std::vector<ListedProgram> programs;
  // This body runs before the vector is destroyed, so the decoders are detached while the records
  // their callbacks point at still exist.
  ~Listing() {
    for (ListedProgram& program : programs) DetachPmtDecoder(program.decoder);
  }
};

void ListPat(void* context, dvbpsi_pat_t* pat) {
  auto* listing = static_cast<Listing*>(context);
  if (!listing->patSeen) {
    // program_number 0 carries the network PID, not a program.
    for (const dvbpsi_pat_program_t* p = pat->p_first_program; p; p = p->p_next)
      if (p->i_number != 0) {
        ListedProgram program;
        program.number = p->i_number;
        program.pmtPid = p->i_pid;
        for (const ListedProgram& earlier : listing->programs)
          if (earlier.pmtPid == program.pmtPid) program.pmtPidOfEarlierProgram = true;
        listing->programs.push_back(program);
      }
    // A PAT that names only program 0 leaves this false, so the loop goes on to a later PAT.
    listing->patSeen = !listing->programs.empty();
  }
  dvbpsi_pat_delete(pat);
}

void ListPmt(void* context, dvbpsi_pmt_t* pmt) {
  auto* program = static_cast<ListedProgram*>(context);
  if (!program->pmtSeen) {
    program->pmtSeen = true;
    for (const dvbpsi_pmt_es_t* es = pmt->p_first_es; es; es = es->p_next) {
      const StreamTypeEntry* row = FindStreamType(DescribedStreamType(*pmt, *es));
      program->streams.push_back(
          {program->number, es->i_pid, es->i_type, row ? row->mediaKind : 0, program->pmtPidOfEarlierProgram});
    }
  }
  dvbpsi_pmt_delete(pmt);
}

// True for an empty list too, but the loop asks only once patSeen is set, which takes at least one
// program.
bool EveryPmtSeen(const Listing& listing) {
  for (const ListedProgram& program : listing.programs)
    if (!program.pmtSeen) return false;
  return true;
}

}  // namespace

std::vector<ListedStream> ListPmtStreams(const IoCallbacks& io, int64_t startOffset, int32_t packetSize) {
  // The decoders may read up to 261 bytes behind a packet's sync byte.
  std::vector<uint8_t> packet(static_cast<size_t>(packetSize > 4096 ? packetSize : 4096), 0);
  Listing listing;
  PsiDecoder* pat = AttachPatDecoderTo(&ListPat, &listing);
  if (io.seek(io.handle, startOffset, 0) == 0) {
    for (int32_t read = 0; read < kListingPacketLimit; ++read) {
      if (io.read(io.handle, packet.data(), packetSize) < packetSize) break;
      const uint16_t pid = PacketPid(packet.data());
      if (!listing.patSeen) {
        if (pid == 0) PushPacket(pat, packet.data());
        if (listing.patSeen) {
          // The programs stay where they are from here on: their decoders point at them.
          for (ListedProgram& program : listing.programs)
            program.decoder = AttachPmtDecoderTo(program.number, &ListPmt, &program);
        }
        continue;
      }
      // There is no stop at the first match: two programs may share one PMT PID, and each one's
      // decoder needs the packet to find its own table.
      for (ListedProgram& program : listing.programs)
        if (program.pmtPid == pid && !program.pmtSeen) PushPmtPacket(program.decoder, packet.data());
      if (EveryPmtSeen(listing)) break;
    }
  }
  DetachPatDecoder(pat);
  std::vector<ListedStream> streams;
  for (const ListedProgram& program : listing.programs)
    streams.insert(streams.end(), program.streams.begin(), program.streams.end());
  return streams;
}
