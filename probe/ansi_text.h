// Widening of 8-bit text in the system's ANSI code page to UTF-16, for the
// stream names and descriptions handed to the host.
#pragma once

#include <cstddef>

// Writes at most `units` UTF-16 units to `out`, always NUL-terminated (units > 0).
void WidenAnsiText(const char* text, char16_t* out, size_t units);
