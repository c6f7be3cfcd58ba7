// The program: a banner, two questions answered with years, the difference.
#pragma once

#include <cstdint>

struct memory_lock;

struct program_record {
    // Value of the latest statement that carries one (1.0 to 6.0).
    double line_value = 0.0;
    std::uint8_t fpu_configured = 0;
    // The routine's scope record; taken on the first entry, never released.
    memory_lock* routine_lock = nullptr;
    // Storage of the two single-precision variables.
    float* birth_year = nullptr;
    float* current_year = nullptr;
    // Temp level recorded at entry; every statement cleans up to it.
    std::int32_t level = 0;
};

extern program_record program;

void reset_program();

// The program thread's routine; never returns.
[[noreturn]] void program_routine();

// The entry steps before the first statement (also run by tests).
void program_entry();

// Statements 1 to 7, each with its wrapping (tests run them one by one).
void run_program_statement(std::int32_t n);
