// Text forms of numbers: a space or minus where the sign goes, no trailing
// zeros, fixed point when it fits the type's precision, else an exponent.
//
// Program thread only; the work texts are shared single instances.
#pragma once

#include <cstdint>

struct rt_string;

// Each returns a new pool temporary.
rt_string* single_text(float value);
rt_string* double_text(double value);
rt_string* extended_text(long double value);
rt_string* int8_text(std::int8_t value);
rt_string* int16_text(std::int16_t value);
rt_string* int32_text(std::int32_t value);
rt_string* int64_text(std::int64_t value);
rt_string* uint8_text(std::uint8_t value);
rt_string* uint16_text(std::uint16_t value);
rt_string* uint32_text(std::uint32_t value);
rt_string* uint64_text(std::uint64_t value);
