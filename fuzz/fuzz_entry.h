// What every fuzz target shares: a quiet plug-in and a crash on a broken promise.
#pragma once

#include <string>

// Aborts with the problem on standard error when it is not empty, so that
// libFuzzer keeps the input as a finding.
void AbortOnProblem(const std::string& problem);
