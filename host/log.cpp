// The stand-in log library: one UTF-16 line per call, handed to a sink
// (standard error in UTF-8 unless a host sets another).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/host_extensions.h"
#include "host/utf16_text.h"

namespace {

LogSinkFn logSink = nullptr;
void* logSinkContext = nullptr;

// The sink gets the line without a line break; only the standard error path adds one. The pointer
// is lent for the call: from LogFormat it points into a local string, so a sink that keeps the
// text must copy it.
void Emit(const LogChar* line) {
  if (logSink) {
    logSink(logSinkContext, line);
    return;
  }
  std::fprintf(stderr, "%s\n", Utf8FromUtf16(line).c_str());
}

// The step through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
// 0x00E9, not 0xFFE9.
void AppendNarrow(std::basic_string<LogChar>& out, const char* text) {
  for (; *text; ++text) out += static_cast<LogChar>(static_cast<unsigned char>(*text));
}

// Formats one printf-style conversion through snprintf, from its 8-bit copy.
std::basic_string<LogChar> Format(const LogChar* format, va_list args) {
  std::basic_string<LogChar> out;
  for (const LogChar* p = format; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Each conversion is rebuilt as an 8-bit format with its star values written out as digits, so
    // snprintf needs just one argument: %-*d with 8 and 42 runs as %-8d with 42.
    std::string conversionSpec = "%";
    ++p;
    while (*p && std::string("-+ #0").find(static_cast<char>(*p)) != std::string::npos)
      conversionSpec += static_cast<char>(*p++);
    if (*p == '*') {
      // The star's int comes before the value in the argument list, so it has to be taken here.
      conversionSpec += std::to_string(va_arg(args, int));
      ++p;
    }
    while (*p >= '0' && *p <= '9') conversionSpec += static_cast<char>(*p++);
    if (*p == '.') {
      conversionSpec += static_cast<char>(*p++);
      if (*p == '*') {
        conversionSpec += std::to_string(va_arg(args, int));
        ++p;
      }
      while (*p >= '0' && *p <= '9') conversionSpec += static_cast<char>(*p++);
    }
    // Length modifiers are counted, not copied: two l's select a 64-bit integer, h changes
    // nothing, and l or w turns s into a UTF-16 string.
    int longs = 0;
    bool wide = false;
    while (*p == 'l' || *p == 'h' || *p == 'w') {
      if (*p == 'l') ++longs;
      if (*p == 'w') wide = true;
      ++p;
    }
    // snprintf cuts each converted value at 511 bytes plus the NUL. Literal text goes straight to
    // out and has no such limit.
    char buffer[512];
    const LogChar conversion = *p;
    switch (conversion) {
      case 'd':
      case 'i':
        if (longs >= 2)
          std::snprintf(buffer, sizeof buffer, (conversionSpec + "lld").c_str(), va_arg(args, long long));
        else
          std::snprintf(buffer, sizeof buffer, (conversionSpec + "d").c_str(), va_arg(args, int));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (longs >= 2)
          std::snprintf(buffer, sizeof buffer, (conversionSpec + "ll" + static_cast<char>(conversion)).c_str(),
                        va_arg(args, unsigned long long));
        else
          std::snprintf(buffer, sizeof buffer, (conversionSpec + static_cast<char>(conversion)).c_str(),
                        va_arg(args, unsigned));
        break;
      case 'c': out += static_cast<LogChar>(va_arg(args, int)); continue;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        std::snprintf(buffer, sizeof buffer, (conversionSpec + static_cast<char>(conversion)).c_str(),
                      va_arg(args, double));
        break;
      case 's':
        if (longs || wide) {
          const LogChar* text = va_arg(args, const LogChar*);
          // Narrowing comes first, so a precision counts UTF-8 bytes here, not UTF-16 units.
          std::string narrow = Utf8FromUtf16(text ? text : TS_LOG_TEXT("(null)"));
          std::snprintf(buffer, sizeof buffer, (conversionSpec + "s").c_str(), narrow.c_str());
        } else {
          const char* text = va_arg(args, const char*);
          std::snprintf(buffer, sizeof buffer, (conversionSpec + "s").c_str(), text ? text : "(null)");
        }
        break;
      case '%': out += '%'; continue;
      // The format ended inside a conversion. Returning here keeps the loop's ++p from stepping
      // past the terminator.
      case 0: return out;
      default:
        out += '%';
        out += conversion;
        continue;
    }
    AppendNarrow(out, buffer);
  }
  return out;
}

}  // namespace

TS_HOST_API void TS_CALL LogSetSink(LogSinkFn sink, void* context) {
  logSink = sink;
  logSinkContext = context;
}

// The text is not read as a format, so percent signs pass through unchanged.
TS_HOST_API int32_t TS_CALL LogText(const LogChar* text) {
  if (!text) return 0;
  Emit(text);
  return 1;
}

TS_HOST_API int32_t TS_CALL LogFormat(const LogChar* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  std::basic_string<LogChar> line = Format(format, args);
  va_end(args);
  Emit(line.c_str());
  return 1;
}
