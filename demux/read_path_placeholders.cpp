// Placeholders until the read path, the seek and the extra data land.
#include "demux/packet_reader.h"
#include "demux/pes_header_parser.h"
#include "demux/seek.h"
#include "demux/timestamp_track.h"
#include "demux/vc1_extra_data.h"
#include "plugin/ts_demuxer.h"

int64_t SeekStream(TsDemuxer&, int64_t, int32_t, int32_t) { return -1; }
ExtraData* GetStreamExtraData(TsDemuxer&, int32_t) { return nullptr; }
