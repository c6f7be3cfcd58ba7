// Runs line_input on the test thread while a second thread types the keys
// into the BIOS buffer as the window would, waiting for room in the ring.
#pragma once

#include "tests/input/key_driver.h"

#include <cstdint>
#include <string>

// Keys of text as window character events (Enter as 13, Backspace as 8).
key_events keys_of(const std::string& text);

// Types events while line_input(n, newline) runs; the events must finish the
// line. Should they not, the typist asks the runtime to stop as soon as the
// statement waits for more keys than it typed, and the running test fails.
void run_line_input(const key_events& events, std::int32_t n, std::int32_t newline = 1);

// What the runtime's stop request does for the program thread's waits
// (request_stop, on the pacing thread): the flag, then the wake-up.
void raise_stop_request();
