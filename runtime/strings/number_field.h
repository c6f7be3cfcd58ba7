// Acceptance of typed numbers: is a field a number of a kind (or an
// unfinished beginning of one), and what value does it stand for.
//
// Program thread only; not reentrant.
#pragma once

#include <cstdint>

struct rt_string;

enum class number_kind : std::uint8_t {
    int8,
    int16,
    int32,
    int64,
    uint8,
    uint16,
    uint32,
    uint64,
    single,
    double_precision,
    extended,
};

enum class amp_form : std::uint8_t { none = 0, hexadecimal = 1, octal = 2 };

struct amp_result {
    amp_form form = amp_form::none;
    std::uint64_t value = 0;
};

// Recognises &H and &O forms (and their unfinished beginnings).
amp_result read_amp_form(const rt_string* field);

// Bytes an accepted value takes in target: 1, 2, 4 or 8 for the integers,
// 4 (single), 8 (double) and 10 (extended: the x87 80-bit value, as the
// x87 stores it, whatever the compiler's long double is).
std::int32_t number_kind_bytes(number_kind kind);

// True when field is acceptable for kind (a number of the kind within its
// range, or an unfinished beginning of one); the value is then stored into
// target in the kind's width. Floating kinds set target to zero first, so a
// refused floating field leaves zero there. A floating field that would
// convert to infinity is refused. The field's bytes are read only: the D
// exponent letter of doubles is rewritten to E in a private copy.
bool number_field_accept(rt_string* field, number_kind kind, void* target);
