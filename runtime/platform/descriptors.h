// File descriptors at start-up: the standard streams, the room left under
// the descriptor limit, and standard error caught for a moment.
#pragma once

#include <cstdint>

// Opens each closed standard stream (descriptors 0 to 2) on /dev/null, so
// that no connection made later takes its number and gets the lines meant
// for standard error. 0, or the system's error number.
std::int32_t open_missing_standard_streams();

// Gives this process a standard error of its own that never blocks: a pipe,
// FIFO or terminal there is opened anew as descriptor 2, non-blocking, so
// that a write to it from anywhere in the process (the runtime's lines, a
// library's) fails at once instead of waiting for room. The open file
// description that others share (a shell's, the other end of a pipeline)
// keeps its flags. A regular file never blocks and keeps its shared offset;
// a socket cannot be opened anew and stays as it is, like everything when
// /proc is missing. Start-up, before other threads.
void detach_standard_error();

// The free descriptor numbers under the limit, counted up to wanted; limit
// gets the limit itself (-1 for none).
std::int32_t free_descriptors(std::int32_t wanted, std::int64_t* limit);

// Standard error led into a pipe for a moment, for a library that writes a
// reason there instead of handing it back. Only while no other thread
// writes to standard error.
struct error_capture {
    int saved = -1; // standard error as it was
    int read_end = -1;
};

// False when nothing could be caught; standard error is then untouched.
bool begin_error_capture(error_capture& capture);
// Puts standard error back and hands over what was written meanwhile, as a
// NUL-terminated text of at most size - 1 bytes.
void end_error_capture(error_capture& capture, char* text, std::int32_t size);
