#include "program/program_routine.h"

#include "program/chain_receive.h"
#include "program/memory_lock.h"
#include "program/program_texts.h"
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/core/checkpoint.h"
#include "runtime/core/end_statement.h"
#include "runtime/core/startup.h"
#include "runtime/input/line_input.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/signals.h"
#include "runtime/screen/text_output.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/variable_pool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

program_record program;

namespace {

// A statement's literal: its bytes without the terminator, and their count.
struct literal {
    const char* bytes;
    std::int32_t length;

    // Evaluated at compile time: the banner's array of 19 bytes gives length 18, without the
    // terminator.
    template <std::size_t size>
    consteval literal(const char (&text)[size]) : bytes(text), length(static_cast<std::int32_t>(size - 1))
    {
    }
};

// Runs on the signal thread, after the handler noted the signal: the box
// and the end of the process are no work for a signal handler.
void report_floating_point_signal()
{
    raise_error(error_division_by_zero);
}

float* new_single_variable()
{
    auto* storage = reinterpret_cast<float*>(variable_alloc(4));
    if (storage != nullptr) {
        *storage = 0.0F;
    }
    return storage;
}

// Prints the working string and ends the line, unless an error is pending;
// the working string is released either way.
void print_working_line(rt_string* working)
{
    // Tested after the text has been built, so an error raised while building it keeps the line
    // off the screen.
    if (error_pending()) {
        string_free(working);
        return;
    }
    fit_line(working);
    print_string(working, 0);
    string_free(working);
    print_string(startup.line_end_string, 1);
}

void output_literal(const literal& text)
{
    rt_string* working = string_new(0, 0);
    string_assign(working, string_from_bytes(text.bytes, text.length));
    print_working_line(working);
}

void input_single(float* variable)
{
    print_string(string_from_cstr(answer_prompt), 0);
    auto& in = line_editor;
    in.input_types[1] = input_type_single;
    in.input_targets[1] = variable;
    line_input(1, 1);
    if (runtime_flags.stop_requested.load() != 0) {
        stop_program_thread();
    }
}

void output_age()
{
    rt_string* working = string_new(0, 0);
    rt_string* space = string_from_cstr(" ");
    // Answers of 1990 and 2024 give 34; a current year below the birth year gives a negative
    // number.
    const float difference = *program.current_year - *program.birth_year;
    string_assign(working, string_concat(single_text(difference), space));
    print_working_line(working);
}

void statement_body(std::int32_t n)
{
    auto& p = program;
#ifdef AGE_PROBE_ERROR_IN_STATEMENT
    // Test build of the error box: the statement fails before it starts.
    if (n == AGE_PROBE_ERROR_IN_STATEMENT) {
        raise_error(6);
    }
#endif
#ifdef AGE_PROBE_DIVISION_IN_STATEMENT
    // Test build of the floating-point signal: the statement starts with an
    // integer division that faults, of the smallest number by -1, or by 0
    // when AGE_PROBE_DIVISOR says 0.
    if (n == AGE_PROBE_DIVISION_IN_STATEMENT) {
        const char* divisor_text = std::getenv("AGE_PROBE_DIVISOR");
        volatile std::int32_t numerator = INT32_MIN;
        volatile std::int32_t divisor = divisor_text != nullptr && std::strcmp(divisor_text, "0") == 0 ? 0 : -1;
        volatile std::int32_t quotient = numerator / divisor;
        (void)quotient;
    }
#endif
    switch (n) {
    case 1:
        output_literal(banner);
        break;
    case 2:
        output_literal(first_question);
        break;
    case 3:
        input_single(p.birth_year);
        break;
    case 4:
        output_literal(second_question);
        break;
    case 5:
        input_single(p.current_year);
        break;
    case 6:
        output_literal(your_age_is);
        break;
    case 7:
        output_age();
        break;
    default:
        break;
    }
}

} // namespace

void reset_program()
{
    // Drops the pointers without freeing them; the scope record belongs to the lock pool, which
    // frees it in its own reset.
    program = program_record{};
}

// Can be entered again: the null checks and fpu_configured keep the lock, the variables and the
// precision setting from being set up twice, while the signal handler and temp level are renewed
// on every entry.
void program_entry()
{
    auto& p = program;
    if (p.fpu_configured == 0) {
        p.fpu_configured = 1;
        set_fpu_extended_precision();
    }
    install_fpe_handler(report_floating_point_signal);
    p.level = temp_level();
    if (p.routine_lock == nullptr) {
        p.routine_lock = memory_lock_take();
        if (p.routine_lock != nullptr) {
            p.routine_lock->kind = memory_lock_kind_scope;
        }
    }
    if (p.birth_year == nullptr) {
        p.birth_year = new_single_variable();
    }
    if (p.current_year == nullptr) {
        p.current_year = new_single_variable();
    }
    chain_receive();
}

// Runs the body once, and again for as long as the checkpoint after it leaves retry_statement set.
void run_program_statement(std::int32_t n)
{
    auto& p = program;
    auto& f = runtime_flags;
    // Statement 7 carries no line value: errors in it are reported with 7
    // while line_value still holds 6.
    if (n <= 6) {
        p.line_value = static_cast<double>(n);
        // Handles what was requested before this statement began. The body runs next in either
        // case, so a retry mark left by this checkpoint is cleared.
        if (f.checkpoint_requested.load() != 0) {
            statement_checkpoint(n);
            checkpoints.retry_statement = 0;
        }
    }
    for (;;) {
        statement_body(n);
        // Comes before the checkpoint, so a repeated statement starts from the same temp level as
        // the first attempt.
        temp_cleanup(p.level, 0);
        if (f.checkpoint_requested.load() == 0) {
            return;
        }
        statement_checkpoint(n);
        if (checkpoints.retry_statement == 0) {
            return;
        }
    }
}

void program_routine()
{
    program_entry();
    for (std::int32_t n = 1; n <= 7; ++n) {
        run_program_statement(n);
    }
    end_statement();
}
