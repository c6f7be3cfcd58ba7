// The line-input statement: reads one typed line into variables, testing
// the field being typed after every keystroke and taking back at once any
// keystroke that would make it unacceptable.
//
// Program thread only. Keys come from the BIOS ring through read_key_string;
// the echo goes through the text output routine onto the destination page.
#pragma once

#include "runtime/base/wake.h"

#include <array>
#include <cstdint>

struct rt_string;

// Type word bits of input_types.
constexpr std::uint32_t input_type_width_mask = 0x1FF;     // width in bits
constexpr std::uint32_t input_type_whole_line = 1U << 9;   // with input_type_string on variable 1
constexpr std::uint32_t input_type_not_written = 1U << 24; // integers of up to 32 bits: never cleared or stored
constexpr std::uint32_t input_type_unsigned = 1U << 28;
constexpr std::uint32_t input_type_floating = 1U << 29;
constexpr std::uint32_t input_type_string = 1U << 30;
// The program's two variables: floating, 32 bits.
constexpr std::uint32_t input_type_single = input_type_floating | 32;

// The longest line the statement keeps.
constexpr std::int32_t line_input_max_length = 255;
// Variables one statement can read; a line of 255 bytes has at most 256 fields.
constexpr std::int32_t line_input_max_variables = 256;

enum class quote_state : std::uint8_t { none, inside, closed };

// The working state of the statement that is running (one at a time, on the
// program thread), kept here so that tests can look at it.
struct line_input_record {
    // Filled by the caller before each call, indexed from 1 to n. A string
    // target is its rt_string descriptor.
    std::array<void*, line_input_max_variables + 1> input_targets{};
    std::array<std::uint32_t, line_input_max_variables + 1> input_types{};

    std::int32_t variable_count = 0;
    std::uint8_t whole_line = 0;
    rt_string* accepted = nullptr;
    rt_string* candidate = nullptr;
    rt_string* key = nullptr;
    rt_string* scratch = nullptr;
    std::array<rt_string*, line_input_max_variables + 1> fields{};
    std::int32_t temp_level = 0;
    // Page copies: the page as it was at entry (prompt included), and the
    // page on which a redraw is composed.
    std::int32_t snapshot = 0;
    std::int32_t scratch_page = 0;
    std::int16_t entry_column = 1;
    std::int16_t entry_row = 1;
    std::uint8_t entry_pending_newline = 0;
    std::uint8_t saved_cursor_visible = 0;
    std::int32_t saved_source = 0;
    std::int32_t saved_auto_refresh = 0;
    std::int32_t tab_spaces = 0;
    // Graphics pages: the statement's own cursor is drawn.
    std::uint8_t cursor_drawn = 0;
    // Longest sleep of the wait for a key when none is waiting: a key stored
    // in the BIOS buffer or the stop request ends it at once. Tests and
    // fuzzing that queue their keys in advance set it to 0.
    std::int32_t key_wait_ms = wait_safety_ms;
    // Called after the line has been checked and settled (at entry and after
    // every key); the fuzz target watches the statement through it.
    void (*after_check)() = nullptr;
};

extern line_input_record line_editor;

void reset_line_input();

// Reads one line into variables 1 ... n. newline non-zero: the cursor moves
// to the next line after Enter.
void line_input(std::int32_t n, std::int32_t newline);

// The field splitting of a line, as a pure decision: the bounds of the last
// field within the line (quotes removed), or false when the line has more
// than n fields or a character follows a closing quotation mark.
struct last_field {
    std::int32_t index = 1; // 1-based field number
    std::int32_t start = 0; // byte offset of its first byte in the line
    std::int32_t length = 0;
};
bool split_last_field(const std::uint8_t* line, std::int32_t length, std::int32_t n, bool whole_line, last_field* out);
