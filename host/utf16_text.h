// UTF-16 to UTF-8 and back: the log library's lines, and the tool's fields,
// names and arguments. Header-only, so that the stand-in host libraries and
// the tool each carry it without a library between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-16 text (char16_t, or wchar_t on Windows) of at most `units` units, up
// to the first NUL, as UTF-8. A surrogate pair makes one code point above
// U+FFFF; a surrogate without its partner becomes U+FFFD. Null gives "".
template <typename Unit>
std::string Utf8FromUtf16(const Unit* text, size_t units = SIZE_MAX) {
  static_assert(sizeof(Unit) == 2, "UTF-16 code units");
  std::string out;
  for (size_t i = 0; text && i < units && text[i]; ++i) {
    uint32_t c = static_cast<uint16_t>(text[i]);
    const uint32_t next = i + 1 < units ? static_cast<uint16_t>(text[i + 1]) : 0;
    if (c >= 0xD800 && c < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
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

// UTF-8 text as UTF-16; each byte that does not belong to a well-formed
// sequence becomes U+FFFD.
inline std::u16string Utf16FromUtf8(const std::string& text) {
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
