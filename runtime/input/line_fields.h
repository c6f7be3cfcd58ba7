// The per-variable rules of line input (internal to runtime/input).
#pragma once

#include <cstddef>
#include <cstdint>

struct rt_string;
enum class number_kind : std::uint8_t;

// The number kind of a numeric type word; false for a width the kind does
// not have.
bool input_kind_of(std::uint32_t type, number_kind* kind);
// A string, or a number of a known kind.
bool input_type_valid(std::uint32_t type);
// At entry: an empty (or all-space fixed-length) string, a zero number;
// integers marked never-written keep their value.
void clear_input_variable(std::uint32_t type, void* target);
// Tests field against the variable and stores it when acceptable.
bool accept_input_field(std::uint32_t type, void* target, rt_string* field);
