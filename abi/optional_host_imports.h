// Host operations beyond the ones every host library offers, looked up at run
// time, so that the plug-in still loads in a host that lacks them.
#pragma once

#include "abi/host_records.h"

// Hands an ExtraData record back to the host's library when the library offers
// a way (DescReleaseExtraData); otherwise leaves it, as a host without one expects.
void ReleaseExtraDataIfHostCan(ExtraData* extra);
