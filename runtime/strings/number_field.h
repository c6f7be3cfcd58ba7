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

// True when field is acceptable for kind; the value is then stored into
// target in the kind's width. Floating kinds set target to zero first. The
// floating rules may rewrite a D exponent letter in field to E.
bool number_field_accept(rt_string* field, number_kind kind, void* target);
