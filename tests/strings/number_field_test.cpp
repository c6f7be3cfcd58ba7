// Acceptance of typed fields for every number kind, and the values stored.
#include "runtime/strings/number_field.h"
#include "runtime/strings/rt_string.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace {

// A field over a copy of text, as line input builds it.
struct typed_field {
    explicit typed_field(std::string text) : bytes(std::move(text))
    {
        // The field points into bytes, so a typed_field must not be copied, moved or have its text
        // resized. A short string may keep its characters inside the object itself, and a copy's
        // field would still point at the old one.
        field.data = reinterpret_cast<std::uint8_t*>(bytes.data());
        field.len = static_cast<std::int32_t>(bytes.size());
    }
    std::string bytes;
    rt_string field;
};

struct storage {
    // Room for every kind; filled with a pattern so untouched bytes show.
    alignas(16) std::uint8_t bytes[16];
    // 0xA5 in every byte lets a test see both that a value was written and that nothing past its
    // width was touched.
    storage() { std::memset(bytes, 0xA5, sizeof bytes); }
};

template <typename value_type> value_type stored(const storage& s)
{
    // Copying the bytes is a valid way to read them as any type, where a cast pointer would break
    // the aliasing rules.
    value_type v;
    std::memcpy(&v, s.bytes, sizeof v);
    return v;
}

struct single_case {
    const char* field;
    bool accepted;
    float value; // when accepted
};

// GoogleTest finds this by its name and argument type and prints the field text in its messages,
// instead of the raw bytes of the structure.
void PrintTo(const single_case& c, std::ostream* os)
{
    *os << "single \"" << c.field << '"';
}

class single_fields : public ::testing::TestWithParam<single_case> {};

// Checks the return value and the stored bytes together, since a refusal also has an effect on the
// target.
TEST_P(single_fields, are_accepted_or_refused)
{
    const single_case c = GetParam();
    typed_field f(c.field);
    storage target;
    EXPECT_EQ(number_field_accept(&f.field, number_kind::single, target.bytes), c.accepted) << '"' << c.field << '"';
    // A floating target holds zero after a refusal.
    const float expected = c.accepted ? c.value : 0.0F;
    // An exact comparison, so the value must be correctly rounded. Negative and positive zero
    // compare equal, so the sign that "-0" leaves is not tested.
    EXPECT_EQ(stored<float>(target), expected) << '"' << c.field << '"';
    EXPECT_FALSE(std::isinf(stored<float>(target)));
}

// The expected value for texts just above this number that still round down to it.
constexpr float single_max = std::numeric_limits<float>::max();

// Texts a person may still be typing, such as "-" or "5E-", are accepted with the value read so
// far. The upper limit lies halfway between the largest single and 2^128: the integer ending in
// 448 is that midpoint and would round to infinity, while the one ending in 447 rounds down to
// single_max. At the lower end 1E-45 is taken and 0.9E-45 is not, although both would round to the
// smallest subnormal.
constexpr single_case single_cases[] = {
    // Complete and unfinished forms.
    {"", true, 0.0F},
    {"-", true, 0.0F},
    {".", true, 0.0F},
    {"-.", true, 0.0F},
    {"0", true, 0.0F},
    {"-0", true, 0.0F},
    {"5E", true, 5.0F},
    {"5E-", true, 5.0F},
    {"5E+", true, 5.0F},
    {"5.", true, 5.0F},
    {"0.5", true, 0.5F},
    {"-.25", true, -0.25F},
    {"1990", true, 1990.0F},
    {"5.0E3", true, 5000.0F},
    {"2e-1", true, 0.2F},
    {"05", false, 0},
    {"00", false, 0},
    {"+5", false, 0},
    {"5.E3", false, 0},
    {"0.0E3", false, 0},
    {"E5", false, 0},
    {"1 2", false, 0},
    {"1.2.3", false, 0},
    {"5E05", false, 0},
    {"5E+-3", false, 0},
    {"0E5", false, 0},
    {"--1", false, 0},
    // Range.
    {"3.4E38", true, 3.4E38F},
    {"3.5E38", false, 0},
    {"1E39", false, 0},
    {"1E-45", true, std::numeric_limits<float>::denorm_min()},
    {"1E-46", false, 0},
    {"0.9E-45", false, 0},
    // Precision: eight digits with a fraction, any number without.
    {"1234567.8", true, 1234567.8F},
    {"1234567.89", false, 0},
    {"123456789012", true, 123456789012.0F},
    {"1.0000000", true, 1.0F},
    {"1.00000000", false, 0},
    {"12345678.0", true, 12345678.0F},
    // D is the double exponent letter.
    {"1D5", false, 0},
    {"1d5", false, 0},
    // Past the largest finite single, where the value would become infinity.
    {"3.4028239E38", false, 0},
    {"3.4028236E38", false, 0},
    {"3.4028235E38", true, single_max},
    {"340282356779733661637539395458142568448", false, 0},
    {"340282356779733661637539395458142568447", true, single_max},
    {"3402823567797336616375393954581425684480000E-4", false, 0},
    {"340282356779733661637539395458142568440", true, single_max},
    // An exponent whose low 32 bits look small.
    {"1E4294967296", false, 0},
    {"1E4294967335", false, 0},
    // An exponent of zero: a lone 0 is no leading zero.
    {"5E0", true, 5.0F},      // after a whole number
    {"5E-0", true, 5.0F},     // with a minus
    {"5E+0", true, 5.0F},     // with a plus
    {"1.5e0", true, 1.5F},    // after a fraction, lower case
    {"-2.5E-0", true, -2.5F}, // a negative number
    {"5E00", false, 0},       // but a second zero leads
    // Hexadecimal and octal forms.
    {"&", true, 0.0F},
    {"&H", true, 0.0F},
    {"&HFF", true, 255.0F},
    {"&O17", true, 15.0F},
    {"&HFFFFFFFFFFFFFFFF", true, 18446744073709551615.0F},
    {"&H1FFFFFFFFFFFFFFFF", false, 0},
    {"&O2000000000000000000000", false, 0},
};

// Each table entry runs as a test of its own, so one failing field does not hide the others.
INSTANTIATE_TEST_SUITE_P(number_field, single_fields, ::testing::ValuesIn(single_cases));

struct fraction_zeros_case {
    const char* name;
    const char* before; // the text up to and including the point
    // Kept as a count, because a row of 43 zeros and one of 44 look the same in a literal.
    std::int32_t zeros; // then this many zeros
    const char* after;
    bool accepted;
    float value; // when accepted
};

// A single takes at most 43 zeros between the point and its first significant
// digit, whatever the value they make.
TEST(number_field, a_single_takes_43_zeros_after_the_point)
{
    // The zeros are counted in the text and not judged by the value: 44 zeros and "1E5" would make
    // 1E-40, well within range, and are still refused. Zeros before the first significant digit
    // also do not use up the eight digits allowed with a fraction, or 43 of them could not pass.
    const fraction_zeros_case cases[] = {
        {"43 zeros alone are zero", ".", 43, "", true, 0.0F},
        {"43 zeros and a digit", ".", 43, "1", true, 1E-44F},
        {"0, point, 43 zeros and a digit", "0.", 43, "1", true, 1E-44F},
        {"minus, point, 43 zeros and a digit", "-.", 43, "9", true, -9E-44F},
        {"43 zeros and two digits", ".", 43, "14", true, 1.4E-44F},
        {"43 zeros, a digit and an exponent", ".", 43, "1E1", true, 1E-43F},
        {"44 zeros alone", ".", 44, "", false, 0},
        {"44 zeros and a digit, though 1E-45 is taken", ".", 44, "1", false, 0},
        {"0, point, 44 zeros and a digit", "0.", 44, "9", false, 0},
        {"44 zeros, a digit and an exponent that would bring it in range", ".", 44, "1E5", false, 0},
        {"minus, point, 45 zeros", "-.", 45, "", false, 0},
    };
    for (const auto& c : cases) {
        // The count is turned into text here: "0.", 43 zeros and "1" put the digit in the 44th
        // place, which is 1E-44.
        const std::string text = c.before + std::string(static_cast<std::size_t>(c.zeros), '0') + c.after;
        typed_field f(text);
        storage target;
        EXPECT_EQ(number_field_accept(&f.field, number_kind::single, target.bytes), c.accepted) << c.name;
        EXPECT_EQ(stored<float>(target), c.accepted ? c.value : 0.0F) << c.name;
    }
}

struct double_case {
    const char* field;
    bool accepted;
    double value;
};

void PrintTo(const double_case& c, std::ostream* os)
{
    *os << "double \"" << c.field << '"';
}

class double_fields : public ::testing::TestWithParam<double_case> {};

// The same two checks as for singles: the answer, and a target that holds zero after a refusal.
TEST_P(double_fields, are_accepted_or_refused)
{
    const double_case c = GetParam();
    typed_field f(c.field);
    storage target;
    EXPECT_EQ(number_field_accept(&f.field, number_kind::double_precision, target.bytes), c.accepted)
        << '"' << c.field << '"';
    EXPECT_EQ(stored<double>(target), c.accepted ? c.value : 0.0) << '"' << c.field << '"';
}

// The expected result for 17976931348623158E292, which lies slightly above this value and rounds
// down to it.
constexpr double double_max = std::numeric_limits<double>::max();

// Both E and D introduce an exponent here. With a fraction 16 digits pass and 17 do not, yet a
// whole number of 17 digits with an exponent is taken. Raising that number's last digit from 8 to
// 9 carries it past the point where it would round to infinity, so it is refused. The exponent
// 4294967296 is 2^32, which would look like 0 if cut to 32 bits.
constexpr double_case double_cases[] = {
    {"1D5", true, 1E5},
    {"1d-5", true, 1E-5},
    {"1D", true, 1.0},
    {"1.7976931E308", true, 1.7976931E308},
    {"1.8E308", false, 0},
    {"1.79769319E308", false, 0},
    {"17976931348623158E292", true, double_max},
    {"17976931348623159E292", false, 0},
    {"4.940656E-324", true, std::numeric_limits<double>::denorm_min()},
    {"4.94065E-324", true, std::numeric_limits<double>::denorm_min()},
    {"4.940655E-324", false, 0},
    {"1E-324", false, 0},
    {"1234567890123456.7", false, 0},
    {"123456789012345.6", true, 123456789012345.6},
    {"1E4294967296", false, 0},
    {"0.1", true, 0.1},
};

INSTANTIATE_TEST_SUITE_P(number_field, double_fields, ::testing::ValuesIn(double_cases));

TEST(number_field, the_field_bytes_are_not_changed)
{
    // The D matters: a conversion that rewrote it as E inside the caller's text would still give
    // 250 but fail the last check.
    typed_field f("2.5D2");
    storage target;
    EXPECT_TRUE(number_field_accept(&f.field, number_kind::double_precision, target.bytes));
    EXPECT_EQ(stored<double>(target), 250.0);
    EXPECT_EQ(f.bytes, "2.5D2");
}

TEST(number_field, a_field_longer_than_the_stack_copy_converts_exactly)
{
    // 306 characters. The digits alone make 1E300, far beyond a single, and the exponent brings it
    // back to 1E10, so the range has to be judged on the finished value and not on the digits.
    const std::string field = "1" + std::string(300, '0') + "E-290";
    typed_field f(field);
    storage target;
    EXPECT_TRUE(number_field_accept(&f.field, number_kind::single, target.bytes));
    EXPECT_EQ(stored<float>(target), 1E10F);
}

TEST(number_field, extended_values_have_no_range_rules_but_never_become_infinite)
{
    storage target;
    typed_field big("1E308");
    EXPECT_TRUE(number_field_accept(&big.field, number_kind::extended, target.bytes));
    // The value equals the double 1E308 widened, so the digits go through double precision first.
    EXPECT_EQ(stored<long double>(target), static_cast<long double>(1E308));
    EXPECT_EQ(target.bytes[10], 0xA5) << "only the 10 bytes of the x87 value are written";
    typed_field third("0.33333333333333333333333");
    EXPECT_TRUE(number_field_accept(&third.field, number_kind::extended, target.bytes));
    // Again the double nearest to the text, widened. The extra precision of the extended type is
    // not filled with further digits of the third.
    EXPECT_EQ(stored<long double>(target), static_cast<long double>(std::strtod("0.33333333333333333333333", nullptr)));
    // An x87 extended could hold 1E400, but a double cannot, so the field is refused and the
    // target zeroed.
    typed_field past("1E400");
    EXPECT_FALSE(number_field_accept(&past.field, number_kind::extended, target.bytes));
    EXPECT_EQ(stored<long double>(target), 0.0L);
}

// The 10 bytes of an extended value as the x87 stores them: the 64-bit
// significand with its integer bit, then sign and exponent (bias 16383).
struct extended_case {
    const char* field;
    // The top bit is the sign and the other 15 the biased exponent. 1990 lies between 2^10 and
    // 2^11, so it has 0x3FFF + 10 = 0x4009; -2 has 0x4000 with the sign bit, 0xC000.
    std::uint16_t sign_and_exponent;
    // The leading 1 is stored, unlike in a double, and stands in the top bit. 1990 is 0x7C6,
    // eleven bits, which moved to the top read F8C followed by zeros.
    std::uint64_t significand;
};

void PrintTo(const extended_case& c, std::ostream* os)
{
    *os << '"' << c.field << '"';
}

class extended_values : public ::testing::TestWithParam<extended_case> {};

TEST_P(extended_values, are_written_as_the_x87_stores_them)
{
    const extended_case c = GetParam();
    typed_field f(c.field);
    storage target;
    // Stops here on a refusal, as the byte comparison would then say nothing about the encoding.
    ASSERT_TRUE(number_field_accept(&f.field, number_kind::extended, target.bytes));
    std::uint8_t wanted[10];
    for (int i = 0; i < 8; ++i) {
        // The wanted bytes are built by shifting, lowest byte first, so the check does not depend
        // on what the compiler uses for long double.
        wanted[i] = static_cast<std::uint8_t>(c.significand >> (8 * i));
    }
    wanted[8] = static_cast<std::uint8_t>(c.sign_and_exponent);
    wanted[9] = static_cast<std::uint8_t>(c.sign_and_exponent >> 8);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(target.bytes[i], wanted[i]) << "byte " << i;
    }
    EXPECT_EQ(target.bytes[10], 0xA5);
    // Where the compiler's long double is the x87 type it reads the same
    // value back.
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        // Hexadecimal fields need an integer conversion that skips the two characters of the
        // prefix; the others go through strtod, which matches the path through double.
        const bool amp = c.field[0] == '&';
        const long double value =
            amp ? static_cast<long double>(std::strtoull(c.field + 2, nullptr, 16)) : std::strtod(c.field, nullptr);
        EXPECT_EQ(stored<long double>(target), value);
    }
}

// The largest double has exponent 0x3FFF + 1023 = 0x43FE, and its low 11 significand bits are zero
// because a double has 53 bits and the extended type 64. Subnormal doubles come out normalised,
// with the leading 1 in the top bit and a smaller exponent.
INSTANTIATE_TEST_SUITE_P(number_field, extended_values,
                         ::testing::Values(extended_case{"0", 0x0000, 0},
                                           extended_case{"1", 0x3FFF, 0x8000000000000000ULL},
                                           extended_case{"1.5", 0x3FFF, 0xC000000000000000ULL},
                                           extended_case{"-2", 0xC000, 0x8000000000000000ULL},
                                           extended_case{".5", 0x3FFE, 0x8000000000000000ULL},
                                           extended_case{"1990", 0x4009, 0xF8C0000000000000ULL},
                                           // 2^-1074, the smallest double: a normal extended value.
                                           extended_case{"4.9406564584124654E-324", 0x3BCD, 0x8000000000000000ULL},
                                           // 3 x 2^-1074, a subnormal double.
                                           extended_case{"1.48219693752373963E-323", 0x3BCE, 0xC000000000000000ULL},
                                           extended_case{"1.7976931348623157E308", 0x43FE, 0xFFFFFFFFFFFFF800ULL},
                                           extended_case{"&H10", 0x4003, 0x8000000000000000ULL},
                                           // 64 bits: exact in the significand, as no double holds it.
                                           extended_case{"&HFFFFFFFFFFFFFFFF", 0x403E, 0xFFFFFFFFFFFFFFFFULL}));

struct integer_case {
    number_kind kind;
    const char* field;
    bool accepted;
    // The largest uint64 does not fit this type and is written as -1, the same 64 bits.
    std::int64_t value; // as the kind's type, widened
};

void PrintTo(const integer_case& c, std::ostream* os)
{
    *os << "kind " << static_cast<int>(c.kind) << " \"" << c.field << '"';
}

class integer_fields : public ::testing::TestWithParam<integer_case> {};

// Reads exactly the width of the kind and then widens it, so signed kinds keep their sign and
// unsigned ones do not gain one: the bytes FF FF give -1 as int16 and 65535 as uint16.
std::int64_t stored_integer(number_kind kind, const storage& s)
{
    switch (kind) {
    case number_kind::int8:
        return stored<std::int8_t>(s);
    case number_kind::int16:
        return stored<std::int16_t>(s);
    case number_kind::int32:
        return stored<std::int32_t>(s);
    case number_kind::int64:
        return stored<std::int64_t>(s);
    case number_kind::uint8:
        return stored<std::uint8_t>(s);
    case number_kind::uint16:
        return stored<std::uint16_t>(s);
    case number_kind::uint32:
        return stored<std::uint32_t>(s);
    default:
        // Reached for uint64, whose bits are passed on unchanged in the signed result to match the
        // table.
        return static_cast<std::int64_t>(stored<std::uint64_t>(s));
    }
}

TEST_P(integer_fields, are_accepted_or_refused)
{
    const integer_case c = GetParam();
    typed_field f(c.field);
    storage target;
    EXPECT_EQ(number_field_accept(&f.field, c.kind, target.bytes), c.accepted) << '"' << c.field << '"';
    // The contents of an integer target after a refusal are not checked, unlike those of a
    // floating one.
    if (c.accepted) {
        EXPECT_EQ(stored_integer(c.kind, target), c.value) << '"' << c.field << '"';
        const std::int32_t width = number_kind_bytes(c.kind);
        // The widest integer kind has 8 bytes, so this index stays inside the 16 bytes of storage.
        EXPECT_EQ(target.bytes[width], 0xA5) << "nothing past the kind's width";
    }
}

constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();

// Decimal text is limited by value and the & forms by width: for int16, 32768 is refused while
// &HFFFF is taken as a bit pattern and gives -1. A leading zero counts as a digit, so &H0FFFF has
// one too many for int16, and &O0377 is refused for uint8 although its value would be 255.
constexpr integer_case integer_cases[] = {
    {number_kind::int16, "32767", true, 32767},
    {number_kind::int16, "-32768", true, -32768},
    {number_kind::int16, "32768", false, 0},
    {number_kind::int16, "-32769", false, 0},
    {number_kind::int16, "&HFFFF", true, -1},
    {number_kind::int16, "&H0FFFF", false, 0},
    {number_kind::int16, "&O177777", true, -1},
    {number_kind::int16, "&O200000", false, 0},
    {number_kind::int16, "", true, 0},
    {number_kind::int16, "-", true, 0},
    {number_kind::int16, "-0", true, 0},
    {number_kind::int16, "05", false, 0},
    {number_kind::int16, "1.5", false, 0},
    {number_kind::int16, "+1", false, 0},
    {number_kind::int16, "&H", true, 0},
    {number_kind::int16, "&", true, 0},
    {number_kind::uint8, "255", true, 255},
    {number_kind::uint8, "256", false, 0},
    {number_kind::uint8, "-1", false, 0},
    {number_kind::uint8, "&HFF", true, 255},
    {number_kind::uint8, "&H100", false, 0},
    {number_kind::uint8, "&O377", true, 255},
    {number_kind::uint8, "&O400", false, 0},
    {number_kind::uint8, "&O0377", false, 0},
    {number_kind::int8, "-128", true, -128},
    {number_kind::int8, "128", false, 0},
    {number_kind::int32, "2147483647", true, 2147483647},
    {number_kind::int32, "-2147483648", true, -2147483648LL},
    {number_kind::int32, "2147483648", false, 0},
    {number_kind::uint32, "4294967295", true, 4294967295LL},
    {number_kind::uint32, "&HFFFFFFFF", true, 4294967295LL},
    {number_kind::uint32, "&O37777777777", true, 4294967295LL},
    // A one followed by many zeros must not wrap the place value.
    {number_kind::int32, "10000000000000000000000000000000000000000000000000000000000000000", false, 0},
    {number_kind::uint8, "900000000000000000000", false, 0},
    {number_kind::int64, "9223372036854775807", true, int64_max},
    {number_kind::int64, "-9223372036854775808", true, int64_min},
    {number_kind::int64, "9223372036854775808", false, 0},
    {number_kind::int64, "-9223372036854775809", false, 0},
    {number_kind::int64, "999999999999999999", true, 999999999999999999LL},
    {number_kind::int64, "10000000000000000000", false, 0},
    {number_kind::int64, "&HFFFFFFFFFFFFFFFF", true, -1},
    {number_kind::int64, "-", true, 0},
    {number_kind::int64, "007", false, 0},
    {number_kind::uint64, "18446744073709551615", true, -1},
    {number_kind::uint64, "18446744073709551616", false, 0},
    {number_kind::uint64, "9999999999999999999", true, static_cast<std::int64_t>(9999999999999999999ULL)},
    {number_kind::uint64, "-1", false, 0},
    {number_kind::uint64, "01", false, 0},
    {number_kind::uint64, "&O1777777777777777777777", true, -1},
    // Too long for &H or &O: read as decimal, and refused.
    {number_kind::uint64, "&H11111111111111111", false, 0},
    {number_kind::uint64, "&O2000000000000000000000", false, 0},
};

INSTANTIATE_TEST_SUITE_P(number_field, integer_fields, ::testing::ValuesIn(integer_cases));

struct amp_case {
    const char* field;
    amp_form form;
    // 0 when no form is recognised, and also for a bare prefix, so the form must be looked at
    // before the value.
    std::uint64_t value;
};

void PrintTo(const amp_case& c, std::ostream* os)
{
    *os << '"' << c.field << '"';
}

class amp_forms : public ::testing::TestWithParam<amp_case> {};

TEST_P(amp_forms, are_recognised)
{
    const amp_case c = GetParam();
    typed_field f(c.field);
    // Called directly, without a number kind, so only the general limit of 64 bits applies and not
    // the width of a target.
    const amp_result r = read_amp_form(&f.field);
    EXPECT_EQ(r.form, c.form) << '"' << c.field << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.field << '"';
}

// An empty field and a lone & count as hexadecimal zero. Hexadecimal takes at most 16 digits.
// Octal takes 22 with a first digit of 0 or 1, since 21 digits make 63 bits and leave a single bit
// over: 1 followed by 21 sevens is 2^64 - 1, and 2 followed by 21 zeros would be 2^64.
constexpr amp_case amp_cases[] = {
    {"", amp_form::hexadecimal, 0},
    {"&", amp_form::hexadecimal, 0},
    {"&H", amp_form::hexadecimal, 0},
    {"&h", amp_form::hexadecimal, 0},
    {"&O", amp_form::octal, 0},
    {"&o", amp_form::octal, 0},
    {"&HfF", amp_form::hexadecimal, 255},
    {"&O17", amp_form::octal, 15},
    {"&HFFFFFFFFFFFFFFFF", amp_form::hexadecimal, 0xFFFFFFFFFFFFFFFFULL},
    {"&H11111111111111111", amp_form::none, 0},
    {"&O1777777777777777777777", amp_form::octal, 0xFFFFFFFFFFFFFFFFULL},
    {"&O2000000000000000000000", amp_form::none, 0},
    {"&O0777777777777777777777", amp_form::octal, 0x7FFFFFFFFFFFFFFFULL},
    {"&X1", amp_form::none, 0},
    {"1", amp_form::none, 0},
    {"&HG", amp_form::none, 0},
    {"&O8", amp_form::none, 0},
    {"&H-1", amp_form::none, 0},
};

INSTANTIATE_TEST_SUITE_P(number_field, amp_forms, ::testing::ValuesIn(amp_cases));

} // namespace
