#include "runtime/strings/floating_field.h"

#include "runtime/base/runtime_alloc.h"
#include "runtime/strings/rt_string.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Fields up to this long are converted from a copy on the stack.
constexpr std::size_t field_text_room = 128;

// Digits of the smallest value that converts to infinity: halfway between
// the largest finite value and the next power of two (the tie rounds to
// infinity). Their first 7 (single) or 8 (double) digits are those of the
// largest finite value, 3.402823...E+38 and 1.7976931...E+308.
constexpr char single_overflow_digits[] = "340282356779733661637539395458142568448";
static_assert(sizeof single_overflow_digits - 1 == 39);
constexpr char double_overflow_digits[] = "179769313486231580793728971405303415079934132710037826936173"
                                          "778980444968292764750946649017977587207096330286416692887910"
                                          "946555547851940402630657488671505820681908902000708383676273"
                                          "854845817711531764475730270069855571366959622842914819860834"
                                          "936475292719074168444365510704342711559699508093042880177904"
                                          "174497792";
static_assert(sizeof double_overflow_digits - 1 == 309);

// The range rules of a kind; values are written 0.d1d2... x 10^scale.
struct floating_limits {
    std::int64_t max_frac_zeros;
    std::int64_t max_scale;
    std::string_view overflow_digits;
    // Digits with a fraction a field may have.
    std::int64_t precision;
    std::int64_t min_scale;
    // Leading digits of the smallest positive subnormal value.
    std::string_view subnormal_digits;
};

constexpr floating_limits single_limits = {43, 39, single_overflow_digits, 8, -44, "1401298"};
constexpr floating_limits double_limits = {322, 309, double_overflow_digits, 16, -323, "4940656"};

// The significant-digit summary of a decimal field.
struct decimal_reading {
    std::int64_t int_digits = 0;
    std::int64_t frac_digits = 0;
    // Zeros right after the point, before the first non-zero fraction digit.
    std::int64_t frac_zeros = 0;
    // The significant digits are the digits from sig_start (the first
    // non-zero digit, -1 for none) to mantissa_end, the point skipped.
    std::int32_t sig_start = -1;
    std::int32_t mantissa_end = 0;
    // Position of the exponent letter, -1 for none.
    std::int32_t exponent_letter = -1;
    bool exponent_negative = false;
    std::uint64_t exponent = 0;
};

bool is_digit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool is_exponent_letter(std::uint8_t c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// From the exponent letter at `at` to the end of the field.
bool read_exponent(const std::uint8_t* bytes, std::int32_t len, std::int32_t at, number_kind kind, decimal_reading& r)
{
    if (kind == number_kind::single && (bytes[at] == 'D' || bytes[at] == 'd')) {
        return false;
    }
    r.exponent_letter = at;
    std::int32_t first = at + 1;
    if (first < len && (bytes[first] == '-' || bytes[first] == '+')) {
        r.exponent_negative = bytes[first] == '-';
        ++first;
    }
    if (first < len - 1 && bytes[first] == '0') {
        return false;
    }
    // 64-bit arithmetic: a longer exponent wraps.
    std::uint64_t value = 0;
    std::uint64_t place = 1;
    for (std::int32_t i = len - 1; i >= first; --i) {
        if (!is_digit(bytes[i])) {
            return false;
        }
        value += static_cast<std::uint64_t>(bytes[i] - '0') * place;
        place *= 10;
    }
    r.exponent = value;
    return true;
}

// From the first byte after the point to the end of the field.
bool read_fraction(const std::uint8_t* bytes, std::int32_t len, std::int32_t at, number_kind kind, decimal_reading& r)
{
    bool non_zero_seen = false;
    std::int32_t i = at;
    for (; i < len && is_digit(bytes[i]); ++i) {
        ++r.frac_digits;
        if (bytes[i] != '0') {
            non_zero_seen = true;
            if (r.sig_start < 0) {
                r.sig_start = i;
            }
        } else if (!non_zero_seen) {
            ++r.frac_zeros;
        }
    }
    r.mantissa_end = i;
    if (i == len) {
        return true;
    }
    // 5.0E3 has an exponent; 5.E3 and 0.0E3 are refused.
    if (is_exponent_letter(bytes[i]) && r.sig_start >= 0 && r.frac_digits > 0) {
        return read_exponent(bytes, len, i, kind, r);
    }
    return false;
}

// The syntax of a decimal field, complete or unfinished; false refuses it.
bool read_decimal(const std::uint8_t* bytes, std::int32_t len, number_kind kind, decimal_reading& r)
{
    std::int32_t i = bytes[0] == '-' ? 1 : 0;
    if (i < len && bytes[i] == '0') {
        // No leading zeros: 0 alone, or 0 and the point.
        if (i + 1 == len) {
            r.mantissa_end = len;
            return true;
        }
        if (bytes[i + 1] != '.') {
            return false;
        }
        return read_fraction(bytes, len, i + 2, kind, r);
    }
    for (; i < len && is_digit(bytes[i]); ++i) {
        if (r.sig_start < 0) {
            r.sig_start = i;
        }
        ++r.int_digits;
    }
    r.mantissa_end = i;
    if (i == len) {
        return true;
    }
    if (is_exponent_letter(bytes[i])) {
        return r.int_digits > 0 && read_exponent(bytes, len, i, kind, r);
    }
    if (bytes[i] != '.') {
        return false;
    }
    return read_fraction(bytes, len, i + 1, kind, r);
}

// At the largest scale: true while the value stays below the smallest value
// that converts to infinity (every significant digit counts).
bool below_overflow(const std::uint8_t* bytes, const decimal_reading& r, std::string_view limit)
{
    std::size_t k = 0;
    for (std::int32_t at = r.sig_start; at < r.mantissa_end; ++at) {
        if (bytes[at] == '.') {
            continue;
        }
        if (k == limit.size()) {
            return false;
        }
        if (bytes[at] != static_cast<std::uint8_t>(limit[k])) {
            return bytes[at] < static_cast<std::uint8_t>(limit[k]);
        }
        ++k;
    }
    // Every proper prefix of the limit is below it (its last digit is not 0).
    return k < limit.size();
}

// At the smallest scale: the first significant digits (at most as many as
// the limit has) must not fall below the subnormal limit's.
bool above_subnormal(const std::uint8_t* bytes, const decimal_reading& r, std::string_view limit)
{
    std::size_t k = 0;
    for (std::int32_t at = r.sig_start; at < r.mantissa_end && k < limit.size(); ++at) {
        if (bytes[at] == '.') {
            continue;
        }
        if (bytes[at] != static_cast<std::uint8_t>(limit[k])) {
            return bytes[at] > static_cast<std::uint8_t>(limit[k]);
        }
        ++k;
    }
    return true;
}

bool within_range(const std::uint8_t* bytes, const decimal_reading& r, const floating_limits& limits)
{
    std::int64_t frac_digits = r.frac_digits;
    std::int64_t frac_zeros = r.frac_zeros;
    // A single 0 after the point (5.0) is no fraction.
    if (frac_zeros == 1 && frac_digits == 1) {
        frac_zeros = 0;
        frac_digits = 0;
    }
    if (frac_zeros > limits.max_frac_zeros) {
        return false;
    }
    if (r.int_digits == 0 && frac_digits == frac_zeros) {
        return true;
    }
    // The exponent's low 32 bits, as an unsigned count.
    const auto exponent = static_cast<std::int64_t>(static_cast<std::uint32_t>(r.exponent));
    const std::int64_t scale =
        (r.int_digits != 0 ? r.int_digits : -frac_zeros) + (r.exponent_negative ? -exponent : exponent);
    if (scale > limits.max_scale || (scale == limits.max_scale && !below_overflow(bytes, r, limits.overflow_digits))) {
        return false;
    }
    if (frac_digits != 0) {
        const std::int64_t digits = r.int_digits != 0 ? r.int_digits + frac_digits : frac_digits - frac_zeros;
        if (digits > limits.precision) {
            return false;
        }
    }
    return scale > limits.min_scale ||
           (scale == limits.min_scale && above_subnormal(bytes, r, limits.subnormal_digits));
}

// An x87 extended value, written out byte by byte (little-endian, as the
// x87 stores it): the 64-bit significand with its integer bit, then the
// sign and the 15-bit exponent (bias 16383). Not every compiler's long
// double is this type (WebAssembly's is a 128-bit quad), so none is used.
void store_extended_parts(bool negative, std::int32_t exponent, std::uint64_t significand, void* target)
{
    std::uint8_t bytes[extended_value_bytes];
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
    }
    const auto top =
        static_cast<std::uint16_t>((negative ? 0x8000U : 0U) | (static_cast<std::uint32_t>(exponent) & 0x7FFFU));
    bytes[8] = static_cast<std::uint8_t>(top);
    bytes[9] = static_cast<std::uint8_t>(top >> 8);
    std::memcpy(target, bytes, sizeof bytes);
}

constexpr std::int32_t extended_bias = 16383;
constexpr std::int32_t extended_all_ones = 0x7FFF;
constexpr std::uint64_t extended_integer_bit = 1ULL << 63;

// A whole number as an extended value: 64 significand bits hold it exactly.
void store_extended(std::uint64_t value, void* target)
{
    if (value == 0) {
        store_extended_parts(false, 0, 0, target);
        return;
    }
    const std::int32_t top_bit = 63 - std::countl_zero(value);
    store_extended_parts(false, extended_bias + top_bit, value << (63 - top_bit), target);
}

// A double as an extended value: exact, as the x87 widens it (a subnormal
// double is a normal extended value).
void store_extended(double value, void* target)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const auto biased = static_cast<std::int32_t>(bits >> 52 & 0x7FFU);
    const std::uint64_t fraction = bits & ((1ULL << 52) - 1);
    if (biased == 0x7FF) {
        // Infinity, or a NaN keeping its payload (quiet bit included).
        store_extended_parts(negative, extended_all_ones, extended_integer_bit | fraction << 11, target);
    } else if (biased != 0) {
        store_extended_parts(negative, biased - 1023 + extended_bias, extended_integer_bit | fraction << 11, target);
    } else if (fraction == 0) {
        store_extended_parts(negative, 0, 0, target);
    } else {
        // fraction x 2^-1074, normalised.
        const std::int32_t top_bit = 63 - std::countl_zero(fraction);
        store_extended_parts(negative, top_bit - 1074 + extended_bias, fraction << (63 - top_bit), target);
    }
}

// Converts a zero-terminated decimal text into target; false when the value
// is not finite.
bool store_conversion(const char* text, number_kind kind, void* target)
{
    if (kind == number_kind::single) {
        const float value = std::strtof(text, nullptr);
        std::memcpy(target, &value, sizeof value);
        return std::isfinite(value);
    }
    const double value = std::strtod(text, nullptr);
    if (kind == number_kind::double_precision) {
        std::memcpy(target, &value, sizeof value);
    } else {
        store_extended(value, target);
    }
    return std::isfinite(value);
}

// The C library's conversion of the field's text, from a zero-terminated
// copy with E as the exponent letter.
bool convert_field(const rt_string* field, const decimal_reading& r, number_kind kind, void* target)
{
    char local[field_text_room];
    const auto len = static_cast<std::size_t>(field->len);
    char* text = local;
    if (len >= sizeof local) {
        text = static_cast<char*>(runtime_malloc(len + 1));
        if (text == nullptr) {
            return false;
        }
    }
    std::memcpy(text, field->data, len);
    text[len] = '\0';
    if (r.exponent_letter >= 0) {
        text[r.exponent_letter] = 'E';
    }
    const bool finite = store_conversion(text, kind, target);
    if (text != local) {
        runtime_free(text);
    }
    return finite;
}

void store_amp_value(std::uint64_t value, number_kind kind, void* target)
{
    if (kind == number_kind::single) {
        const auto v = static_cast<float>(value);
        std::memcpy(target, &v, sizeof v);
    } else if (kind == number_kind::double_precision) {
        const auto v = static_cast<double>(value);
        std::memcpy(target, &v, sizeof v);
    } else {
        store_extended(value, target);
    }
}

} // namespace

bool floating_field_accept(const rt_string* field, number_kind kind, void* target)
{
    const auto bytes = static_cast<std::size_t>(number_kind_bytes(kind));
    std::memset(target, 0, bytes);
    if (field->len == 0) {
        return true;
    }
    const amp_result amp = read_amp_form(field);
    if (amp.form != amp_form::none) {
        store_amp_value(amp.value, kind, target);
        return true;
    }
    decimal_reading r;
    if (!read_decimal(field->data, field->len, kind, r)) {
        return false;
    }
    if (kind != number_kind::extended &&
        !within_range(field->data, r, kind == number_kind::single ? single_limits : double_limits)) {
        return false;
    }
    if (!convert_field(field, r, kind, target)) {
        // Never accept a value that became infinite (an exponent past 32
        // bits, or an extended field, which has no range rules).
        std::memset(target, 0, bytes);
        return false;
    }
    return true;
}
