// Placeholders until the codec parameter pass, the estimate and the durations land.
#include "probe/codec_params.h"
#include "probe/duration_estimate.h"
#include "probe/durations.h"

// Bodies without effect: they read and write nothing. An estimate of 0.0 counts as none, and true
// from the first scan and the pruning lets a caller that stops on false carry on.
void ProbeCodecParams(MediaFileDesc&, const IoCallbacks&, uint8_t*, int32_t, int64_t, ProbeStateMap&) {}
double EstimateDuration(const MediaFileDesc&, const IoCallbacks&, int32_t, int32_t, double) { return 0.0; }
void ComputeBitRates(MediaFileDesc&) {}
bool ScanFirstTimestamps(MediaFileDesc&, const IoCallbacks&, uint8_t*, int32_t, int64_t) { return true; }
void ScanLastTimestamps(MediaFileDesc&, const IoCallbacks&, uint8_t*, int32_t, int64_t, int64_t, double) {}
bool PruneStreamsWithoutDuration(MediaFileDesc&) { return true; }
void SettleDurationsAndStarts(MediaFileDesc&) {}
