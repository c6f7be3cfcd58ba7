// The end statement: the closing prompt on the bottom row, a fresh key, and
// the hand-over of the end to the pacing thread.
#pragma once

// Never returns; the program thread parks and the pacing thread ends the
// process with exit_status.
[[noreturn]] void end_statement();

// The closing prompt on the visible page's bottom row.
void show_closing_prompt();

// Drops the keys typed before the prompt, then waits for a new one
// (or for the runtime to stop).
void wait_for_closing_key();
