// On Windows the ANSI code page is the system's (CP_ACP); elsewhere each byte
// becomes one unit, which is exact for the ASCII text of the stream-type table.
#include "probe/ansi_text.h"

#if defined(_WIN32)
#include <windows.h>
#endif

void WidenAnsiText(const char* text, char16_t* out, size_t units) {
  if (!out || units == 0) return;
  out[0] = 0;
  if (!text) return;
#if defined(_WIN32)
  int written = MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out), static_cast<int>(units));
  if (written <= 0) {
    out[units - 1] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) out[0] = 0;
  }
#else
  size_t i = 0;
  for (; i + 1 < units && text[i]; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
#endif
}
