// What the end-to-end tests run and read: the program under test, the texts
// it shows, and how long a test waits for them.
#pragma once

#include <chrono>

#ifndef AGE_PROGRAM
#error "AGE_PROGRAM must name the program under test"
#endif

constexpr const char* banner = "Eletkor kalkulator";
constexpr const char* first_question = "Ird be hogy melyik evben szulettel?!:";
constexpr const char* second_question = "Ird be hogy melyik evet irjuk iden?!:";
constexpr const char* answer_line = "te most ennyi eves vagy:";
constexpr const char* closing_prompt = "Press any key to continue";

// Generous limits, only against hanging: for the window to appear, and for
// a text to reach the screen.
constexpr std::chrono::seconds appear_limit{10};
constexpr std::chrono::seconds screen_limit{5};
