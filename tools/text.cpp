// Conversions for the tool's output and arguments.
#include "tools/text.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "abi/host_records.h"

std::string Utf8FromField(const char16_t* field, size_t units) {
  std::string out;
  for (size_t i = 0; i < units && field[i]; ++i) {
    uint32_t c = field[i];
    // A surrogate pair makes one code point above U+FFFF.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && field[i + 1] >= 0xDC00 && field[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(field[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    // The sequence's length from its lead byte (0: a byte no sequence starts
    // with). A longer form than needed (overlong) is malformed, as are
    // surrogates and values above U+10FFFF.
    size_t length = 0;
    uint32_t c = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4;
      c = lead & 0x07;
    }
    bool wellFormed = length > 0 && i + length <= size;
    for (size_t k = 1; wellFormed && k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      wellFormed = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    const uint32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
    if (!wellFormed || c < smallest || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string FourCcText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    text += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return text;
}

std::string PidText(int64_t pid) {
  char text[48];
  std::snprintf(text, sizeof text, "%" PRId64 " (0x%04" PRIX64 ")", pid, static_cast<uint64_t>(pid) & 0xFFFFFFFFu);
  return text;
}

std::optional<int32_t> ParsePid(const std::string& text) {
  if (text.empty()) return std::nullopt;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ') return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(digits, &end, hex ? 16 : 10);
  if (*end != '\0' || value < 0 || value > 0x1FFF) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string SecondsText(int64_t units) {
  if (units == -1) return "-";
  char text[48];
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%07" PRIu64, units < 0 ? "-" : "", magnitude / 10000000,
                magnitude % 10000000);
  return text;
}

const char* MediaKindName(int32_t kind) {
  switch (kind) {
    case kMediaVideo:
      return "video";
    case kMediaAudio:
      return "audio";
    case kMediaPrivateStream2:
      return "private";
    default:
      return "other";
  }
}
