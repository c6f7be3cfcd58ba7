// Message boxes on Windows: MessageBoxW, in the program's own process.
#pragma once

#include <cstdint>

// Shows text under caption (code page 437 bytes, shown as their Unicode
// characters) with the buttons and modality of type, which are Windows'
// own MB_* values; the button pressed (IDOK, IDYES, IDNO), 0 when no box
// could be shown.
std::int32_t message_box_win32(const char* text, const char* caption, std::uint32_t type);
