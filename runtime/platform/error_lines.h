// Lines on standard error. Standard error may be a pipe that nobody reads
// or a terminal whose output is held (Ctrl+S): a line that waited there
// would keep a box from showing and the program from ending. A line that
// cannot go out at once is dropped.
#pragma once

// Writes the formatted line (format ends with its line feed) at once or not
// at all; from any thread.
[[gnu::format(printf, 1, 2)]] void error_line(const char* format, ...);

// The system's side: length bytes of text, one line, written at once or not
// at all.
void write_error_line(const char* text, int length);
