// Text output at the destination page's cursor: control codes, wrapping, the
// deferred line break at the last column, and scrolling inside the view.
//
// Program thread only. Nothing here allocates on a text page.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

struct rt_string;

struct text_output_record {
    // Non-zero: every byte is printed as a glyph.
    std::int32_t control_codes_off = 0;
    // Set while the function-key label line prints its labels.
    std::uint8_t label_line_drawing = 0;
    // Set while the printer statement prints onto its hidden page.
    std::uint8_t printing_to_printer = 0;
    // The one-byte non-temporary space that start-up makes for print_zone.
    const rt_string* one_space_string = nullptr;
    // How the bell pauses the output: a sleep of bell_pause_ms. Tests put a
    // stand-in here that notes each pause asked for.
    void (*pause)(std::int32_t ms) = sleep_ms;
};

// A bell's pause of the output.
constexpr std::int32_t bell_pause_ms = 250;

extern text_output_record text_output;

void reset_text_output();

// Prints s at the cursor; with newline non-zero a line break follows unless
// the last byte already caused one. Does not release s.
void print_string(const rt_string* s, std::int32_t newline);
// Starts a new line first when s would not fit on the rest of the line.
void fit_line(const rt_string* s);
void new_line();
void put_character(std::int32_t code);
void print_zone();
void clear_screen(std::int32_t area, std::int32_t colour, std::int32_t given);
void set_view_print(std::int32_t top, std::int32_t bottom, std::int32_t given);
void locate_cursor(std::int32_t row, std::int32_t column, std::int32_t visible, std::int32_t start, std::int32_t stop,
                   std::int32_t given);
void set_control_codes(std::int32_t mode);
std::int32_t control_codes_state();
std::int32_t cursor_row_of();
std::int32_t cursor_column_of();
