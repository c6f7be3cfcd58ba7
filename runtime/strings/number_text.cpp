#include "runtime/strings/number_text.h"

#include "runtime/strings/rt_string.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Layout of the normalised exponent work texts (0-based positions): sign,
// first digit, point, the further digits, letter, exponent sign, three
// exponent digits.
struct work_layout {
    std::int32_t last_digit;    // position of the last mantissa digit
    std::int32_t digits;        // significant digits the text holds
    std::int32_t exponent_sign; // position of the exponent sign
};

constexpr work_layout single_layout = {8, 7, 10};
constexpr work_layout double_layout = {17, 16, 19};
// Positions of the fifteen-digit text that double_text falls back to.
constexpr work_layout double_fallback_layout = {16, 15, 18};

// Longest text any conversion here produces, with room to spare: a double
// in fixed form has at most 16 integer digits and 16 decimals.
constexpr std::size_t text_room = 64;

rt_string* text_result(const char* text, std::size_t length)
{
    rt_string* s = string_new(static_cast<std::int32_t>(length), 1);
    std::memcpy(s->data, text, length);
    return s;
}

rt_string* text_result(const char* text)
{
    return text_result(text, std::strlen(text));
}

// Infinities and not-a-number values, with the sign where a sign goes.
rt_string* special_text(double value)
{
    if (std::isnan(value)) {
        return text_result(" NAN");
    }
    return text_result(value < 0 ? "-INF" : " INF");
}

// Gives the exponent three digits when the conversion printed two.
void normalise_exponent(char* text, const work_layout& layout)
{
    char* digits = text + layout.exponent_sign + 1;
    if (std::strlen(digits) == 2) {
        digits[3] = '\0';
        digits[2] = digits[1];
        digits[1] = digits[0];
        digits[0] = '0';
    }
}

// Mantissa digits up to the last non-zero one; 0 for a zero value.
std::int32_t significant_digits(const char* text, const work_layout& layout)
{
    std::int32_t sig = layout.digits;
    for (std::int32_t at = layout.last_digit; at >= 1; --at) {
        if (text[at] == '.') {
            continue;
        }
        if (text[at] != '0') {
            break;
        }
        --sig;
    }
    return sig;
}

std::int32_t decimal_exponent(const char* text, const work_layout& layout)
{
    const char* digits = text + layout.exponent_sign + 1;
    const std::int32_t value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    return text[layout.exponent_sign] == '-' ? -value : value;
}

// The fixed-point form with decimals digits after the point; a magnitude
// below 1 loses the 0 before its point.
rt_string* fixed_text(double value, std::int32_t decimals)
{
    char text[text_room];
    const int length = std::snprintf(text, sizeof text, "% .*f", decimals, value);
    if (text[1] == '0') {
        std::memmove(text + 1, text + 2, static_cast<std::size_t>(length - 1));
        return text_result(text, static_cast<std::size_t>(length - 1));
    }
    return text_result(text, static_cast<std::size_t>(length));
}

// Sign, the significant digits (with the point after the first when there
// are more), the letter, the exponent sign and two exponent digits (three
// when the exponent needs them).
rt_string* exponent_text(const char* work, const work_layout& layout, std::int32_t sig, std::int32_t exponent,
                         char letter)
{
    char text[text_room];
    std::size_t length = sig == 1 ? 2 : static_cast<std::size_t>(sig) + 2;
    std::memcpy(text, work, length);
    text[length++] = letter;
    text[length++] = work[layout.exponent_sign];
    const bool three = exponent > 99 || exponent < -99;
    const char* digits = work + layout.exponent_sign + (three ? 1 : 2);
    const std::size_t count = three ? 3 : 2;
    std::memcpy(text + length, digits, count);
    return text_result(text, length + count);
}

// The form of a value whose work text has sig significant digits and the
// given exponent: fixed point while it fits the precision, else exponent.
rt_string* number_form(double value, const char* work, const work_layout& layout, std::int32_t max_fixed_exponent,
                       std::int32_t min_fixed_offset, char letter)
{
    const std::int32_t sig = significant_digits(work, layout);
    if (sig == 0) {
        return text_result(" 0", 2);
    }
    const std::int32_t exponent = decimal_exponent(work, layout);
    if (exponent <= max_fixed_exponent && exponent - sig >= min_fixed_offset) {
        const std::int32_t decimals = sig - exponent - 1;
        return fixed_text(value, decimals > 0 ? decimals : 0);
    }
    return exponent_text(work, layout, sig, exponent, letter);
}

// "% .15E" normalised; when its sixteenth digit is 9 the fifteen-digit text
// with a 0 appended as the sixteenth digit (the exponent comes from it too).
void double_work_text(double value, char* work)
{
    std::snprintf(work, text_room, "% .15E", value);
    normalise_exponent(work, double_layout);
    if (work[double_layout.last_digit] != '9') {
        return;
    }
    char shorter[text_room];
    std::snprintf(shorter, sizeof shorter, "% .14E", value);
    normalise_exponent(shorter, double_fallback_layout);
    const std::size_t mantissa = static_cast<std::size_t>(double_fallback_layout.last_digit) + 1;
    std::memcpy(work, shorter, mantissa);
    work[mantissa] = '0';
    // Then its exponent part: the letter, the sign, three digits, the end.
    const std::size_t exponent_end = static_cast<std::size_t>(double_fallback_layout.exponent_sign) + 5;
    std::memcpy(work + mantissa + 1, shorter + mantissa, exponent_end - mantissa);
}

} // namespace

rt_string* single_text(float value)
{
    const double widened = value;
    if (!std::isfinite(widened)) {
        return special_text(widened);
    }
    char work[text_room];
    std::snprintf(work, sizeof work, "% .6E", widened);
    normalise_exponent(work, single_layout);
    return number_form(widened, work, single_layout, 6, -8, 'E');
}

rt_string* double_text(double value)
{
    if (!std::isfinite(value)) {
        return special_text(value);
    }
    char work[text_room];
    double_work_text(value, work);
    work[double_layout.exponent_sign - 1] = 'D';
    return number_form(value, work, double_layout, 15, -17, 'D');
}

rt_string* extended_text(long double value)
{
    return double_text(static_cast<double>(value));
}

rt_string* int8_text(std::int8_t value)
{
    return int32_text(value);
}

rt_string* int16_text(std::int16_t value)
{
    return int32_text(value);
}

rt_string* int32_text(std::int32_t value)
{
    char text[text_room];
    const int length = std::snprintf(text, sizeof text, "% i", static_cast<int>(value));
    return text_result(text, static_cast<std::size_t>(length));
}

rt_string* int64_text(std::int64_t value)
{
    char text[text_room];
    const int length = std::snprintf(text, sizeof text, "% " PRIi64, value);
    return text_result(text, static_cast<std::size_t>(length));
}

rt_string* uint8_text(std::uint8_t value)
{
    return uint32_text(value);
}

rt_string* uint16_text(std::uint16_t value)
{
    return uint32_text(value);
}

rt_string* uint32_text(std::uint32_t value)
{
    char text[text_room];
    const int length = std::snprintf(text, sizeof text, " %u", static_cast<unsigned>(value));
    return text_result(text, static_cast<std::size_t>(length));
}

rt_string* uint64_text(std::uint64_t value)
{
    char text[text_room];
    const int length = std::snprintf(text, sizeof text, " %" PRIu64, value);
    return text_result(text, static_cast<std::size_t>(length));
}
