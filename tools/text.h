// Small conversions for the tool's output and arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A four-character code as its four characters ("T264", "AC3 "); unprintable bytes as '.'.
std::string FourCcText(uint32_t code);
// "256 (0x0100)".
std::string PidText(int64_t pid);
// A PID given in decimal or with a 0x prefix in hexadecimal, 0 to 8191.
std::optional<int32_t> ParsePid(const std::string& text);
// A whole number in decimal, with an optional minus sign, that fits 64 bits.
std::optional<int64_t> ParseWholeNumber(const std::string& text);
// A decimal number of seconds ("1.5", "-5", "2e3"); nothing else, and finite.
std::optional<double> ParseSeconds(const std::string& text);
// A time in 100 ns as seconds with seven decimals ("1.4000000"); "-" for -1.
std::string SecondsText(int64_t units);
// The media kind of a stream or packet record: "video", "audio", "other", "private".
const char* MediaKindName(int32_t kind);
