// The SVG writer and its escaping.
#include "tools/svg_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Builds SVG markup by appending to one string. Add formats markup and escapes nothing, so free
// text has to go through Text or XmlEscape first. XmlEscape copies multi-byte UTF-8 sequences
// whole and handles the remaining bytes one by one.
void Svg::Add(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted: for 2000 only the 1023 bytes in the buffer are
  // appended, and a negative result adds nothing.
  if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

void Svg::Text(double x, double y, const std::string& body, const char* attributes) {
  Add("<text x=\"%.1f\" y=\"%.1f\"%s>", x, y, attributes);
  text += XmlEscape(body);
  text += "</text>\n";
}

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  // Checked before the loop, so that a sequence cut off by the end of the text is not read past
  // it.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const size_t length = Utf8SequenceLength(text, at);
    if (length > 1) {
      out.append(text, at, length);
      at += length;
      continue;
    }
    // Only one byte is passed over after a bad lead byte, so 0xC3 followed by 'A' gives "?A".
    ++at;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 has no place for control characters or bytes that are not UTF-8.
        out += (length == 0 || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')) ? '?' : c;
    }
  }
  return out;
}
