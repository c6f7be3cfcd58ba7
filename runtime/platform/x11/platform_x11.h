// The X11, XKB and SDL2 backend of the platform record. The program links
// it and installs it at start-up; nothing else in the runtime includes it.
#pragma once

// Puts the X11 key states, message boxes in a process of their own and the
// X11 window services in the platform record (after reset_platform, which
// this calls first).
void install_x11_platform();
