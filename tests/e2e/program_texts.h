// What the end-to-end tests run and read: the program under test, the texts
// it shows and its window's title (from their owners), and how long a test
// waits for them.
#pragma once

#include "program/program_texts.h"
#include "runtime/core/end_statement.h"
#include "runtime/display/window.h"

#include <chrono>

#ifndef AGE_PROGRAM
#error "AGE_PROGRAM must name the program under test"
#endif

// Generous limits, only against hanging: for the window to appear, and for
// a text to reach the screen.
constexpr std::chrono::seconds appear_limit{10};
constexpr std::chrono::seconds screen_limit{5};
