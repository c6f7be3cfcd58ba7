// Message boxes in a process of their own.
//
// A box library may fork and touch the window system's locks, which a
// thread of this process can hold at any moment; so every box is shown by
// a fresh start of this executable (argument 0 box_process_name) that
// inherits no connection, no lock, no terminal and no signal disposition.
// It leads a session and a process group of its own, with its standard
// streams on /dev/null, and dies with the program, however the program
// ends: so does every process it forks (the box library's own, and its
// watch, which ends the whole group when the program's end of the socket
// closes). The program waits for the answer or for the box process's end,
// whichever comes first: a box whose process dies counts as one that could
// not be shown.
#pragma once

#include <cstdint>

using box_function = std::int32_t (*)(const char* text, const char* caption, std::uint32_t type);

// Argument 0 of a box process; the others are the type, the caption, the
// text and the token.
constexpr const char* box_process_name = "message-box";
constexpr int box_process_argument_count = 5;
// The socket to the program on the box process's side.
constexpr int box_process_socket = 3;
// A random value the program writes into the socket and names among the
// arguments: only a box process it spawned itself finds both.
constexpr int box_token_bytes = 16;

// Shows the box in a box process and waits for the button pressed; like
// platform.message_box, box_result_none when no box could be shown (also
// when the box process ended without an answer).
std::int32_t show_box_in_own_process(const char* text, const char* caption, std::uint32_t type);

// True only in a process that show_box_in_own_process spawned: it leads
// the group it was spawned into, its socket comes from its parent, and the
// socket holds the token of its arguments. Anything else, however it is
// named, is an ordinary start.
bool is_box_process(int argc, char** argv);

// The box process's life: shows the box of its arguments with show, hands
// the button pressed back, and ends. It and its group end as soon as the
// program is gone.
[[noreturn]] void serve_box_process(char** argv, box_function show);
