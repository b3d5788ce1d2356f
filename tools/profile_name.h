// A video stream's profile and level in the names that people use for them
// ("High@L1.3", "Main@Main"), from the numbers the decoder manager records.
#pragma once

#include <cstdint>
#include <string>

// `codecCode` as the description gives it ("T264", "MP2V"...); profile and
// level as the codec numbers them, 0 where unknown. Empty when the codec or
// the profile has no name here.
std::string ProfileName(const std::string& codecCode, uint32_t profile, uint32_t level);
