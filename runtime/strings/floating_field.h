// Acceptance of typed single, double and extended numbers (the floating
// half of number_field_accept).
//
// Program thread only.
#pragma once

#include "runtime/strings/number_field.h"

#include <cstdint>

// Bytes of an x87 extended value: 64-bit significand, sign and exponent.
constexpr std::int32_t extended_value_bytes = 10;

bool floating_field_accept(const rt_string* field, number_kind kind, void* target);
