// The program's own texts, byte for byte: its statements print them and the
// tests look for them on the screen. The closing prompt after them belongs
// to the end statement (closing_prompt, runtime/core/end_statement.h).
#pragma once

inline constexpr char banner[] = "Eletkor kalkulator";
inline constexpr char first_question[] = "Ird be hogy melyik evben szulettel?!:";
inline constexpr char second_question[] = "Ird be hogy melyik evet irjuk iden?!:";
inline constexpr char your_age_is[] = "te most ennyi eves vagy:";
// Printed before each answer is typed.
inline constexpr char answer_prompt[] = "? ";

static_assert(sizeof(first_question) - 1 == 37 && sizeof(second_question) - 1 == 37 && sizeof(your_age_is) - 1 == 24);
