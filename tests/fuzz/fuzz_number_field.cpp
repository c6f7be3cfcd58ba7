// number_field_accept for every kind on arbitrary bytes: no crash or
// undefined behaviour, the field is never written, nothing lands past the
// kind's width, an accepted floating field holds a finite value, and an
// accepted decimal field holds exactly what the C library's conversion of
// the same text gives (unfinished forms included: strtof stops where they do).
//
// Input: the first byte picks the kind, the rest is the field.
#include "runtime/strings/number_field.h"
#include "runtime/strings/rt_string.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A nonzero fill for the target, so a byte cleared to 0 can be told from one that was not written.
constexpr std::uint8_t untouched = 0xA5;
// The first input byte modulo this count picks the kind: byte 10 gives kind 10, byte 11 gives kind
// 0 again. It has to follow number_kind, since a value from 11 up would not be reached.
constexpr std::int32_t kind_count = 11;

void require(bool condition)
{
    // A trap rather than assert, so the check also holds in builds with NDEBUG and the fuzzer sees
    // a crash.
    if (!condition) {
        __builtin_trap();
    }
}

bool is_floating(number_kind kind)
{
    return kind == number_kind::single || kind == number_kind::double_precision || kind == number_kind::extended;
}

bool is_signed_integer(number_kind kind)
{
    return kind == number_kind::int8 || kind == number_kind::int16 || kind == number_kind::int32 ||
           kind == number_kind::int64;
}

// The field as C text, with E for the exponent letter D of doubles.
std::string c_text(const std::vector<std::uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    for (auto& c : text) {
        if (c == 'D' || c == 'd') {
            // The C conversions know no D exponent: strtod would read 1D5 as 1, while 1E5 gives
            // 100000.
            c = 'E';
        }
    }
    return text;
}

void check_floating(number_kind kind, const std::vector<std::uint8_t>& bytes, const std::uint8_t* target)
{
    const std::string text = c_text(bytes);
    if (kind == number_kind::single) {
        float stored;
        // Copied out, because reading a float through a byte pointer would break the aliasing
        // rules.
        std::memcpy(&stored, target, sizeof stored);
        require(std::isfinite(stored));
        // Converted straight to float: going through strtod and narrowing rounds twice and can
        // differ in the last bit. Comparing bits also tells -0 from 0.
        const float expected = std::strtof(text.c_str(), nullptr);
        require(std::bit_cast<std::uint32_t>(stored) == std::bit_cast<std::uint32_t>(expected));
        return;
    }
    // Serves the extended kind as well, which is expected to hold the double result widened, not a
    // conversion at long double precision.
    const double expected = std::strtod(text.c_str(), nullptr);
    if (kind == number_kind::double_precision) {
        double stored;
        std::memcpy(&stored, target, sizeof stored);
        require(std::isfinite(stored));
        require(std::bit_cast<std::uint64_t>(stored) == std::bit_cast<std::uint64_t>(expected));
        return;
    }
    // Starts at zero because the kind's width may be smaller than sizeof(long double), whose
    // remaining bytes are padding. For the same reason the comparison is by value, with signbit
    // added because == takes -0 and 0 as equal.
    long double stored = 0;
    std::memcpy(&stored, target, static_cast<std::size_t>(number_kind_bytes(kind)));
    require(std::isfinite(stored));
    require(stored == static_cast<long double>(expected) && std::signbit(stored) == std::signbit(expected));
}

std::int64_t stored_signed(const std::uint8_t* target, std::int32_t bytes)
{
    switch (bytes) {
    case 1:
        // The cast keeps the sign when widening: a stored 0xFF comes back as -1, not 255.
        return static_cast<std::int8_t>(target[0]);
    case 2: {
        std::int16_t v;
        std::memcpy(&v, target, 2);
        return v;
    }
    case 4: {
        std::int32_t v;
        std::memcpy(&v, target, 4);
        return v;
    }
    default: {
        std::int64_t v;
        std::memcpy(&v, target, 8);
        return v;
    }
    }
}

std::uint64_t stored_unsigned(const std::uint8_t* target, std::int32_t bytes)
{
    // The unused high bytes stay 0. This relies on little-endian order: the bytes 34 12 read back
    // as 0x1234.
    std::uint64_t v = 0;
    std::memcpy(&v, target, static_cast<std::size_t>(bytes));
    return v;
}

void check_integer(number_kind kind, const std::vector<std::uint8_t>& bytes, const std::uint8_t* target)
{
    const std::int32_t width = number_kind_bytes(kind);
    const std::string text(bytes.begin(), bytes.end());
    for (char c : text) {
        require((c >= '0' && c <= '9') || c == '-');
    }
    // A lone minus is an unfinished number that counts as 0. It returns before the unsigned
    // branch, which refuses a leading minus.
    if (text == "-") {
        require(stored_unsigned(target, width) == 0);
        return;
    }
    // strtoll and strtoull set errno on overflow but do not clear it on success.
    errno = 0;
    if (is_signed_integer(kind)) {
        const std::int64_t expected = std::strtoll(text.c_str(), nullptr, 10);
        require(errno == 0);
        require(stored_signed(target, width) == expected);
    } else {
        // strtoull would take "-1" and wrap it to 18446744073709551615, so the sign is refused
        // before converting.
        require(text[0] != '-');
        const std::uint64_t expected = std::strtoull(text.c_str(), nullptr, 10);
        require(errno == 0);
        require(stored_unsigned(target, width) == expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto kind = static_cast<number_kind>(data[0] % kind_count);
    // An exact-size copy, so that reading past the field is caught.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::vector<std::uint8_t> original = bytes;
    rt_string field{};
    // The field borrows the vector's storage, so bytes must not be resized while field is in use.
    field.data = bytes.data();
    field.len = static_cast<std::int32_t>(bytes.size());
    alignas(16) std::uint8_t target[32];
    std::memset(target, untouched, sizeof target);

    const bool accepted = number_field_accept(&field, kind, target);

    require(bytes == original);
    const std::int32_t width = number_kind_bytes(kind);
    // What lies beyond the kind's width serves as a guard area and must still hold the fill.
    for (std::size_t i = static_cast<std::size_t>(width); i < sizeof target; ++i) {
        require(target[i] == untouched);
    }
    // A refused floating field must leave zero across its width; for a refused integer field the
    // content is not checked.
    if (is_floating(kind) && !accepted) {
        for (std::int32_t i = 0; i < width; ++i) {
            require(target[i] == 0);
        }
    }
    // An empty field and one that opens with & have no decimal text to compare, so for them just
    // the checks above apply.
    const bool decimal = !bytes.empty() && bytes[0] != '&';
    if (accepted && decimal) {
        if (is_floating(kind)) {
            check_floating(kind, bytes, target);
        } else {
            check_integer(kind, bytes, target);
        }
    }
    return 0;
}
