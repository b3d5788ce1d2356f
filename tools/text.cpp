// Conversions for the tool's output and arguments.
#include "tools/text.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "abi/host_records.h"

// Converts between the tool's numbers and their text. The parsers take the whole string or return
// nullopt, so trailing characters are not dropped silently, and they check the range as well as
// the form. The formatters build their text in fixed buffers large enough for any 64-bit value.
std::string FourCcText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    // The lowest byte comes first: 0x34363254 gives "T264".
    char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text;
}

std::string PidText(int64_t pid) {
  char text[48];
  // The mask keeps a negative PID to eight hexadecimal digits: -1 becomes "-1 (0xFFFFFFFF)".
  std::snprintf(text, sizeof text, "%" PRId64 " (0x%04" PRIX64 ")", pid, static_cast<uint64_t>(pid) & 0xFFFFFFFFu);
  return text;
}

std::optional<int32_t> ParsePid(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // A bare "0x" is too short to count as hexadecimal; read as decimal it stops at the 'x' and is
  // refused.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(digits, &end, hex ? 16 : 10);
  // A number too large for long comes back as LONG_MAX, so the upper limit refuses it too.
  if (*end != '\0' || value < 0 || value > 0x1FFF) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int64_t> ParseWholeNumber(const std::string& text) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return std::nullopt;
  // strtoll returns its limit on overflow, which is also a valid number, so only a freshly cleared
  // errno tells the two apart.
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<double> ParseSeconds(const std::string& text) {
  // strtod would take hexadecimal, "inf" and leading blanks too.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // "1-2" passes the character test but stops strtod early, and "1e999" overflows to infinity;
  // both are refused here.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string SecondsText(int64_t units) {
  if (units == -1) return "-";
  char text[48];
  // Negating as unsigned also works for the lowest int64_t. The sign is printed apart because
  // -5000000 has the whole part 0 and must still read "-0.5000000".
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%07" PRIu64, units < 0 ? "-" : "", magnitude / 10000000,
                magnitude % 10000000);
  return text;
}

const char* MediaKindName(int32_t kind) {
  switch (kind) {
    case kMediaVideo: return "video";
    case kMediaAudio: return "audio";
    case kMediaPrivateStream2: return "private";
    default: return "other";
  }
}
