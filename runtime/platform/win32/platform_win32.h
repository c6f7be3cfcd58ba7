// The Windows backend of the platform record. The program links it and
// installs it at start-up; nothing else in the runtime includes it.
#pragma once

// Puts the Windows key states, MessageBoxW, the window procedure's hook and
// the Windows window services in the platform record (after
// reset_platform, which this calls first).
void install_win32_platform();

// The command line as Windows keeps it (UTF-16), split as the C library
// splits it, in UTF-8: the runtime's names are UTF-8 throughout. Kept for
// the life of the process.
char** utf8_arguments(int* count);
