// Writing SVG text: elements added printf-style, character data escaped.
#pragma once

#include <string>

// The checks of the format strings follow the printf that the build uses.
#if defined(__MINGW_PRINTF_FORMAT)
#define TS_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define TS_PRINTF_FORMAT printf
#endif

// An SVG document written element by element.
struct Svg {
  std::string text;
  // Appends one formatted piece of markup, of at most 1023 bytes.
  void Add(const char* format, ...) __attribute__((format(TS_PRINTF_FORMAT, 2, 3)));
  // A <text> element at (x, y) with `body` escaped; `attributes` are added
  // as they are, after a space of their own.
  void Text(double x, double y, const std::string& body, const char* attributes = "");
};

// Text for XML character data and attribute values.
std::string XmlEscape(const std::string& text);
