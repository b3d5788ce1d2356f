// What the host learns of the plug-in: its names, format code, file extensions
// and the operation tables. Constant data, never written after loading.
#include "plugin/descriptor_records.h"

#include "plugin/operations.h"

const DemuxInfo kDemuxInfoArray[2] = {
    {u"Transport Stream Demuxer", kFormatCodeTs, kInterfaceCode, OpenDemux, GetPacketSize, ReadPacket, SeekDemux,
     CloseDemux, GetExtraData},
    {},
};

const FileInfoSupport kFileInfoSupportArray[2] = {
    {u"Transport Stream", kFormatCodeTs, u".ts;.tp;.trp;.m2ts", kInterfaceCode, GetFileInfo},
    {},
};
