// Lookups and tests on a description and on the packet record, shared by the
// probe and the read path.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

// The first stream with the PID: programs in order, video before audio in each.
StreamDesc* FindStreamByPid(const MediaFileDesc* description, uint16_t pid);

// The stream's media kind; 1 for PID 0xBF without a stream, else 0.
int32_t MediaKindOfPid(const MediaFileDesc* description, uint16_t pid);

// 1 when the decoder manager has filled the words the host needs.
int32_t StreamParamsKnown(const StreamDesc& stream);
int32_t ProgramSettled(const ProgramDesc& program);
int32_t DescriptionSettled(const MediaFileDesc& description);

// 0 when some video or audio stream of the description has bit 0 of its
// streamFlags set (its duration was taken from the file), else 1.
int32_t SeekPermission(const MediaFileDesc& description);

// AdaptationFieldLength of the record's packet bytes; 0 for a null record or
// null data.
int32_t AdaptationFieldLength(const TsPacket* packet);
