// Why a window cannot be had: the display that cannot be opened, the
// server's refusal, and what the GL side lacks.
#pragma once

#include <cstdint>

// Whether an X display can be opened at all (freeglut ends the process
// through exit() when it cannot). A server that refuses the connection
// gives a reason, which Xlib's transport only writes to standard error:
// it is caught there into refusal (empty otherwise). Start-up only, before
// other threads write to standard error.
bool x_display_available(char* refusal, std::int32_t size);

// The display XOpenDisplay would open; null when DISPLAY is not set.
const char* x_display_name();

// freeglut opens the display of the last "-display name" among the
// arguments, and DISPLAY only without one: DISPLAY becomes that name, so
// that every other connection (the checks, the desktop's scale, the boxes'
// processes, which inherit it) opens the same display. Start-up, before any
// connection and before other threads.
void take_display_option_x11(int argc, char** argv);

// What keeps a GL window from the display, found on a connection of its
// own: no GLX extension, no visual with RGBA, double buffering and a depth
// buffer, or no GL driver that renders directly (the GL library could not
// load one). False when all of them are there. With catch_library_lines
// the GL library's lines about it are caught, and written on only when
// nothing is missing. Its connection stays open until release_gl_check_x11,
// so that the GL driver it loaded stays loaded for the window.
bool describe_gl_failure_x11(char* text, std::int32_t size, bool catch_library_lines);

// Closes the connection of the last GL check, once the window's connection
// holds the GL driver.
void release_gl_check_x11();
