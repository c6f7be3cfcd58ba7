// Run-time errors: recording, the message tables and the error box.
#pragma once

#include <cstdint>
#include <string>

// Error numbers the runtime raises itself.
constexpr std::int32_t error_illegal_function_call = 5;
constexpr std::int32_t error_division_by_zero = 11;
constexpr std::int32_t error_invalid_handle = 258;
// Exhausted memory of the runtime's own tables: fatal, shown as
// "Critical Error #" with the number less 500.
constexpr std::int32_t critical_variable_block = 504;
constexpr std::int32_t critical_descriptor_block = 505;
constexpr std::int32_t critical_lock_pool = 506;
constexpr std::int32_t critical_image_table = 502;
constexpr std::int32_t critical_image_free_stack = 503;
constexpr std::int32_t critical_free_descriptors = 508;
constexpr std::int32_t critical_lowmem_list = 509;
constexpr std::int32_t critical_pool_list = 510;
constexpr std::int32_t critical_temp_list = 511;
constexpr std::int32_t critical_string_pool = 512;
constexpr std::int32_t critical_lowmem_full = 513;
constexpr std::int32_t critical_lowmem_record = 514;
constexpr std::int32_t critical_fixed_record = 515;
constexpr std::int32_t critical_input_snapshot = 516;
constexpr std::int32_t critical_input_scratch = 517;

struct errors_record {
    // Statement number given to the checkpoint that reported the latest error.
    std::int32_t error_report_line = 0;
};

extern errors_record errors;

void reset_errors();

// Records error n (n <= 0 counts as 5) unless one is already pending; a fatal
// n shows its box and ends the process at once, on whatever thread called.
void raise_error(std::int32_t n);

// Message of a run-time error number; "Unprintable error" when unlisted.
const char* error_message(std::uint32_t n);

// True for the numbers 300 to 313, which end the process after their box.
bool is_critical_error(std::uint32_t n);

// True for the numbers that raise_error reports at once.
bool is_fatal_error(std::int32_t n);

// Text and caption of the box that report_error shows for n at line.
std::string error_box_text(std::uint32_t n, std::int32_t line);
std::string error_box_caption(std::uint32_t n);
