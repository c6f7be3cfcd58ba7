// The end statement: the closing prompt on the bottom row, a fresh key, and
// the hand-over of the end to the pacing thread.
#pragma once

#include "runtime/base/wake.h"

#include <cstdint>

struct end_statement_record {
    // The longest sleep of the wait for the closing key when no wake-up
    // comes: a key stored in the BIOS buffer or the stop request ends it at
    // once. Tests set it beyond their own deadline.
    std::int32_t key_wait_ms = wait_safety_ms;
};

extern end_statement_record end_statement_wait;

// On the bottom row after the program's last statement.
inline constexpr char closing_prompt[] = "Press any key to continue";

void reset_end_statement();

// Never returns; the program thread parks and the pacing thread ends the
// process with exit_status.
[[noreturn]] void end_statement();

// The closing prompt on the visible page's bottom row.
void show_closing_prompt();

// Drops the keys typed before the prompt is on the screen, then waits for a
// new one (or for the runtime to stop).
void wait_for_closing_key();
