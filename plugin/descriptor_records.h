// The two static descriptor arrays, each ended by an all-zero record.
#pragma once

#include "abi/host_records.h"

extern const DemuxInfo kDemuxInfoArray[2];
extern const FileInfoSupport kFileInfoSupportArray[2];
