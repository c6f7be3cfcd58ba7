/*
 * Decides whether typed text is an acceptable number of the requested kind and writes the value it
 * stands for. number_field_accept hands floating kinds to floating_field_accept and splits the
 * integers into 64-bit and narrower ones. Both integer paths take an empty field as zero, then try
 * read_amp_form, and read the text as decimal when that reports no form. A malformed & form thus
 * ends in the decimal reader, which refuses it because & is no digit. Integers are stored only
 * after the checks have passed, so a refused integer field leaves target as it was.
 */
#include "runtime/strings/number_field.h"

#include "runtime/strings/floating_field.h"
#include "runtime/strings/rt_string.h"

#include <cstdlib>
#include <cstring>

namespace {

// Longest accepted 64-bit decimal field: a minus and 19 digits.
constexpr std::size_t int64_text_room = 24;

// The width is in bits, not bytes; store_integer, amp_digit_limit and the range masks count on
// that.
struct integer_kind {
    std::int32_t width;
    bool is_signed;
};

// The default covers uint64 but would also swallow the floating kinds, so callers sort those out
// first.
integer_kind integer_kind_of(number_kind kind)
{
    switch (kind) {
    case number_kind::int8:
        return {8, true};
    case number_kind::int16:
        return {16, true};
    case number_kind::int32:
        return {32, true};
    case number_kind::int64:
        return {64, true};
    case number_kind::uint8:
        return {8, false};
    case number_kind::uint16:
        return {16, false};
    case number_kind::uint32:
        return {32, false};
    default:
        return {64, false};
    }
}

bool is_digit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

std::int32_t hex_value(std::uint8_t c)
{
    if (is_digit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The caller has already matched the two prefix characters, so digits start at index 2. A bare &H
// never enters the loop and yields hexadecimal zero; &H1F gives 1, then 1 * 16 + 15 = 31.
amp_result read_hex(const std::uint8_t* bytes, std::int32_t len)
{
    // At most 16 digits after the prefix.
    if (len > 18) {
        return {};
    }
    std::uint64_t value = 0;
    for (std::int32_t i = 2; i < len; ++i) {
        const std::int32_t digit = hex_value(bytes[i]);
        if (digit < 0) {
            return {};
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return {amp_form::hexadecimal, value};
}

amp_result read_octal(const std::uint8_t* bytes, std::int32_t len)
{
    // At most 22 digits after the prefix, and 22 only from 0 or 1 on: 64 bits.
    if (len > 24 || (len == 24 && bytes[2] > '1')) {
        return {};
    }
    std::uint64_t value = 0;
    for (std::int32_t i = 2; i < len; ++i) {
        if (bytes[i] < '0' || bytes[i] > '7') {
            return {};
        }
        value = (value << 3) | static_cast<std::uint64_t>(bytes[i] - '0');
    }
    return {amp_form::octal, value};
}

// Copying from a local of the exact width lets target have any alignment and leaves the bytes
// after it untouched.
void store_integer(void* target, std::int32_t width, std::uint64_t value)
{
    // Two's complement: the low bytes are the value in any signed width.
    switch (width) {
    case 8: {
        const auto v = static_cast<std::uint8_t>(value);
        std::memcpy(target, &v, sizeof v);
        break;
    }
    case 16: {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(target, &v, sizeof v);
        break;
    }
    case 32: {
        const auto v = static_cast<std::uint32_t>(value);
        std::memcpy(target, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(target, &value, sizeof value);
        break;
    }
}

// Digits after &H or &O that a width can hold (leading zeros count).
std::int32_t amp_digit_limit(amp_form form, std::int32_t width)
{
    if (form == amp_form::hexadecimal) {
        return width / 4;
    }
    return (width + 2) / 3;
}

// A decimal 8-, 16- or 32-bit field, walked from its last digit to its first.
bool accept_small_decimal(const std::uint8_t* bytes, std::int32_t len, integer_kind kind, void* target)
{
    // The shift needs a width below 64, which holds because number_field_accept sends 64-bit kinds
    // to accept_int64. For 8 bits the mask is 255.
    const std::uint64_t mask = (std::uint64_t{1} << kind.width) - 1;
    std::int32_t first = 0;
    bool negative = false;
    if (kind.is_signed && bytes[0] == '-') {
        if (len == 1) {
            store_integer(target, kind.width, 0);
            return true;
        }
        negative = true;
        first = 1;
    }
    // Leading zeros are refused, after a minus too: 0 and -0 pass, 00 and -05 do not.
    if (bytes[first] == '0' && len - first > 1) {
        return false;
    }
    // A negative number may reach one further than a positive one: for 8 bits the limit is 127,
    // 128 after a minus, and 255 when unsigned.
    const std::uint64_t limit = !kind.is_signed ? mask : (negative ? (mask >> 1) + 1 : mask >> 1);
    std::uint64_t value = 0;
    std::uint64_t place = 1;
    for (std::int32_t i = len - 1; i >= first; --i) {
        if (!is_digit(bytes[i])) {
            return false;
        }
        const std::uint64_t digit = bytes[i] - '0';
        // A digit whose place is past the limit can only overflow; the place
        // stops growing there so that it never wraps.
        if (digit != 0 && place > limit) {
            return false;
        }
        value += digit * place;
        // For a signed 8-bit 200 the two zeros add nothing, then 2 * 100 takes the value past 127
        // and the field is refused.
        if (value > limit) {
            return false;
        }
        if (place <= limit) {
            place *= 10;
        }
    }
    // Unsigned subtraction wraps to the two's complement pattern: -5 becomes a value whose low
    // byte is 251.
    store_integer(target, kind.width, negative ? 0 - value : value);
    return true;
}

bool accept_small_integer(const rt_string* field, integer_kind kind, void* target)
{
    if (field->len == 0) {
        store_integer(target, kind.width, 0);
        return true;
    }
    const amp_result amp = read_amp_form(field);
    if (amp.form != amp_form::none) {
        const std::uint64_t mask = (std::uint64_t{1} << kind.width) - 1;
        const std::int32_t digits = field->len > 2 ? field->len - 2 : 0;
        // Both tests are needed: &O777 has the three digits that 8 bits allow but is worth 511,
        // while &H0FF is worth 255 but has a digit too many. &HFF passes and reads back as -1 from
        // a signed 8-bit target.
        if (amp.value > mask || digits > amp_digit_limit(amp.form, kind.width)) {
            return false;
        }
        store_integer(target, kind.width, amp.value);
        return true;
    }
    return accept_small_decimal(field->data, field->len, kind, target);
}

// Compares equally long digit texts: false at the first digit above the
// limit's, true at the first below it or when all are equal.
bool within_limit(const std::uint8_t* digits, const char* limit, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        if (digits[i] != static_cast<std::uint8_t>(limit[i])) {
            return digits[i] < static_cast<std::uint8_t>(limit[i]);
        }
    }
    return true;
}

// The range is checked on the digits themselves, because a number too large for 64 bits could not
// be compared after conversion.
bool accept_int64_decimal(const std::uint8_t* bytes, std::int32_t len, bool is_signed, void* target)
{
    std::int32_t first = 0;
    bool negative = false;
    if (is_signed && bytes[0] == '-') {
        if (len == 1) {
            store_integer(target, 64, 0);
            return true;
        }
        negative = true;
        first = 1;
    }
    if (bytes[first] == '0' && len - first > 1) {
        return false;
    }
    for (std::int32_t i = first; i < len; ++i) {
        if (!is_digit(bytes[i])) {
            return false;
        }
    }
    const char* limit =
        !is_signed ? "18446744073709551615" : (negative ? "9223372036854775808" : "9223372036854775807");
    const auto limit_digits = static_cast<std::int32_t>(std::strlen(limit));
    const std::int32_t digits = len - first;
    if (digits > limit_digits || (digits == limit_digits && !within_limit(bytes + first, limit, digits))) {
        return false;
    }
    // The checks above cap len at 20, so the terminator that strtoll and strtoull rely on fits.
    // They also rule out overflow in either conversion.
    char text[int64_text_room];
    std::memcpy(text, bytes, static_cast<std::size_t>(len));
    text[len] = '\0';
    const std::uint64_t value =
        is_signed ? static_cast<std::uint64_t>(std::strtoll(text, nullptr, 10)) : std::strtoull(text, nullptr, 10);
    store_integer(target, 64, value);
    return true;
}

bool accept_int64(const rt_string* field, bool is_signed, void* target)
{
    if (field->len == 0) {
        store_integer(target, 64, 0);
        return true;
    }
    // No mask or digit limit is needed here, since read_hex and read_octal already stop at 64
    // bits. Sixteen F digits are stored as -1 in a signed target.
    const amp_result amp = read_amp_form(field);
    if (amp.form != amp_form::none) {
        store_integer(target, 64, amp.value);
        return true;
    }
    return accept_int64_decimal(field->data, field->len, is_signed, target);
}

} // namespace

amp_result read_amp_form(const rt_string* field)
{
    const std::int32_t len = field->len;
    const std::uint8_t* bytes = field->data;
    // The unfinished beginnings: nothing, a lone &, &H and &O.
    if (len == 0 || (len == 1 && bytes[0] == '&')) {
        return {amp_form::hexadecimal, 0};
    }
    if (bytes[0] != '&') {
        return {};
    }
    // Both one-character cases have returned by now, so bytes[1] exists.
    switch (bytes[1]) {
    case 'H':
    case 'h':
        return read_hex(bytes, len);
    case 'O':
    case 'o':
        return read_octal(bytes, len);
    default:
        return {};
    }
}

std::int32_t number_kind_bytes(number_kind kind)
{
    switch (kind) {
    case number_kind::single:
        return 4;
    case number_kind::double_precision:
        return 8;
    case number_kind::extended:
        return extended_value_bytes;
    default:
        return integer_kind_of(kind).width / 8;
    }
}

bool number_field_accept(rt_string* field, number_kind kind, void* target)
{
    switch (kind) {
    case number_kind::single:
    case number_kind::double_precision:
    case number_kind::extended:
        return floating_field_accept(field, kind, target);
    default:
        break;
    }
    const integer_kind integer = integer_kind_of(kind);
    if (integer.width == 64) {
        return accept_int64(field, integer.is_signed, target);
    }
    return accept_small_integer(field, integer, target);
}
