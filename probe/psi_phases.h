// The probe's PAT and PMT phases: forward passes from the first packet that
// feed the table decoders until the description holds programs and streams.
#pragma once

#include <cstdint>

#include "abi/host_records.h"

constexpr uint16_t kPatPid = 0x0000;
constexpr int32_t kPatPacketLimit = 300000;
// A PMT PID that has delivered this many packets ends the PMT phase.
constexpr int32_t kPmtPacketLimit = 10;

// Reads packets into `packet` (packetSize bytes) from the current position and
// pushes those of PID 0 into a PAT decoder, until the description holds a
// program, a read comes short, or 300000 packets were examined.
void RunPatPhase(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize);

// Reads packets from the current position and pushes each program's PMT PID
// into that program's PMT decoder (the first program with the PID takes it),
// until every program has a stream when one of them sees its first PMT packet,
// a PMT PID has delivered 10 packets, or a read comes short.
void RunPmtPhase(MediaFileDesc& desc, const IoCallbacks& io, uint8_t* packet, int32_t packetSize);
