// Message boxes in a process of their own.
//
// A box library may fork and touch the window system's locks, which a
// thread of this process can hold at any moment; so every box is shown by
// a fresh start of this executable (argument 0 box_process_name) that
// inherits no connection and no lock. It leads a process group of its own
// and watches the socket to this process: when this process ends, however
// it ends, the box's whole group ends with it, and no box outlives the
// program.
#pragma once

#include <cstdint>

using box_function = std::int32_t (*)(const char* text, const char* caption, std::uint32_t type);

// Argument 0 of a box process.
constexpr const char* box_process_name = "message-box";
// The socket to the program on the box process's side.
constexpr int box_process_socket = 3;

// Shows the box in a box process and waits for the button pressed; like
// platform.message_box, box_result_none when no box could be shown.
std::int32_t show_box_in_own_process(const char* text, const char* caption, std::uint32_t type);

// True when this process was started by show_box_in_own_process.
bool is_box_process(int argc, char** argv);

// The box process's life: shows the box of its arguments with show, hands
// the button pressed back, and ends. Its group ends as soon as the program
// is gone.
[[noreturn]] void serve_box_process(char** argv, box_function show);
