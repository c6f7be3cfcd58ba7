// Text forms of single, double, extended and integer values.
#include "runtime/strings/number_text.h"
#include "tests/strings/string_test_support.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The shortest text that reads back as the value.
template <typename value_type> std::string shortest_text(value_type value)
{
    // Thirty-two characters hold the shortest form of any float or double: the longest double,
    // such as -1.7976931348623157e+308, takes 24. That is why the error code in the result is not
    // looked at. A wider value type would need a new bound.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    // std::to_chars writes no terminating null, so the string is built from the two ends of the
    // range.
    return std::string(text, end.ptr);
}

struct single_case {
    const char* name;
    float value;
    // The expected bytes include the sign position: a space before values that are not negative, a
    // minus before the others. Negative zero and a negated NaN also take the space.
    const char* text;
};

// GoogleTest finds this overload through the type's namespace. It prints the value with all the
// digits it needs because the expected text may be rounded: 12345678 is shown beside "
// 1.234568E+07".
void PrintTo(const single_case& c, std::ostream* os)
{
    *os << shortest_text(c.value) << " gives " << ::testing::PrintToString(std::string(c.text));
}

class single_text_forms : public string_system_test, public ::testing::WithParamInterface<single_case> {};

// The rows hold the text to seven significant digits and fix where the exponent starts. 9999999
// keeps its digits, while 10000000 becomes 1E+07. Below one, 1E-7 fits in seven decimals as
// .0000001, but 1.5E-7 would need eight and becomes 1.5E-07.
TEST_P(single_text_forms, match_the_table)
{
    const single_case c = GetParam();
    rt_string* text = single_text(c.value);
    EXPECT_EQ(text_of(text), c.text) << c.name;
    EXPECT_EQ(text->is_temp, 1);
    // The sum is a single check for two flags: the text must lie neither in low memory nor in
    // external storage.
    EXPECT_EQ(text->in_lowmem + text->is_external, 0) << "a pool temporary";
    EXPECT_TRUE(check_string_system({text}));
}

// Subtracting the negated maximum from this value doubles it, which leaves the float range and
// gives the infinity row.
constexpr float single_max = std::numeric_limits<float>::max();

// const, not constexpr: a difference that overflows to infinity is no constant
// expression.
const single_case single_cases[] = {
    {"twenty_seven", 27.0F, " 27"},
    {"age", 2014.0F - 1990.0F, " 24"},
    {"minus_three", -3.0F, "-3"},
    {"zero", 0.0F, " 0"},
    {"negative_zero", -0.0F, " 0"},
    {"half", 0.5F, " .5"},
    {"minus_quarter", -0.25F, "-.25"},
    {"hundred", 100.0F, " 100"},
    {"million", 1000000.0F, " 1000000"},
    {"seven_nines", 9999999.0F, " 9999999"},
    {"ten_million", 10000000.0F, " 1E+07"},
    {"eight_digits", 12345678.0F, " 1.234568E+07"},
    {"e20", 1E+20F, " 1E+20"},
    {"fraction", 123.456F, " 123.456"},
    {"third", 1.0F / 3.0F, " .3333333"},
    {"two_thirds", 2.0F / 3.0F, " .6666667"},
    {"thousandth", 0.001F, " .001"},
    {"small", 2.5E-5F, " .000025"},
    {"e_minus_7", 1E-7F, " .0000001"},
    {"e_minus_8", 1E-8F, " 1E-08"},
    {"one_and_half_e_minus_7", 1.5E-7F, " 1.5E-07"},
    {"largest", single_max, " 3.402823E+38"},
    {"smallest_subnormal", std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
    {"infinity", std::numeric_limits<float>::infinity(), " INF"},
    {"minus_infinity", -std::numeric_limits<float>::infinity(), "-INF"},
    {"overflowed_difference", single_max - -single_max, " INF"},
    {"not_a_number", std::numeric_limits<float>::quiet_NaN(), " NAN"},
    {"negative_not_a_number", -std::numeric_limits<float>::quiet_NaN(), " NAN"},
};

INSTANTIATE_TEST_SUITE_P(number_text, single_text_forms, ::testing::ValuesIn(single_cases),
                         [](const ::testing::TestParamInfo<single_case>& param_info) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the table and hold only letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

struct double_case {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const double_case& c, std::ostream* os)
{
    *os << shortest_text(c.value) << " gives " << ::testing::PrintToString(std::string(c.text));
}

class double_text_forms : public string_system_test, public ::testing::WithParamInterface<double_case> {};

// Doubles keep up to sixteen significant digits and mark the exponent with D. 1E+15 has sixteen
// digits and is written out, while 1E+16 becomes 1D+16. The sum 0.1 + 0.2 is slightly above 0.3,
// but the excess lies past the sixteenth digit, so .3 is expected.
TEST_P(double_text_forms, match_the_examples)
{
    const double_case c = GetParam();
    EXPECT_EQ(text_of(double_text(c.value)), c.text) << c.name;
}

// const, not constexpr: std::nextafter is no constant expression.
const double_case double_cases[] = {
    {"twenty_seven", 27.0, " 27"},
    {"tenth", 0.1, " .1"},
    {"third", 1.0 / 3.0, " .3333333333333333"},
    {"sum", 0.1 + 0.2, " .3"},
    {"e16", 1E+16, " 1D+16"},
    {"e15", 1E+15, " 1000000000000000"},
    {"e_minus_300", 1E-300, " 1D-300"},
    {"largest", std::numeric_limits<double>::max(), " 1.797693134862316D+308"},
    {"below_one", std::nextafter(1.0, 0.0), " 1"},
    {"negative_zero", -0.0, " 0"},
    {"minus_half", -0.5, "-.5"},
    {"smallest_subnormal", std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
    {"infinity", std::numeric_limits<double>::infinity(), " INF"},
    {"minus_infinity", -std::numeric_limits<double>::infinity(), "-INF"},
    {"not_a_number", std::numeric_limits<double>::quiet_NaN(), " NAN"},
};

INSTANTIATE_TEST_SUITE_P(number_text, double_text_forms, ::testing::ValuesIn(double_cases),
                         [](const ::testing::TestParamInfo<double_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

using number_text = string_system_test;

// The third must show the same sixteen digits as the double table, even where long double holds
// more of them.
TEST_F(number_text, extended_values_print_through_double_precision)
{
    EXPECT_EQ(text_of(extended_text(1.0L / 3.0L)), " .3333333333333333");
    EXPECT_EQ(text_of(extended_text(-27.0L)), "-27");
    // Beyond the double range the value rounds to infinity.
    EXPECT_EQ(text_of(extended_text(1E+4000L)), " INF");
}

// The signed minimums matter most: 2147483648 does not fit in an int32, so the digits cannot come
// from simply negating the value in its own type. The largest uint64 likewise exceeds every int64.
TEST_F(number_text, integers_have_a_space_or_a_minus_before_their_digits)
{
    EXPECT_EQ(text_of(int8_text(-128)), "-128");
    EXPECT_EQ(text_of(int8_text(5)), " 5");
    EXPECT_EQ(text_of(int16_text(-32768)), "-32768");
    EXPECT_EQ(text_of(int32_text(std::numeric_limits<std::int32_t>::min())), "-2147483648");
    EXPECT_EQ(text_of(int32_text(0)), " 0");
    EXPECT_EQ(text_of(int64_text(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(text_of(int64_text(std::numeric_limits<std::int64_t>::max())), " 9223372036854775807");
    EXPECT_EQ(text_of(uint8_text(255)), " 255");
    EXPECT_EQ(text_of(uint16_text(65535)), " 65535");
    EXPECT_EQ(text_of(uint32_text(4294967295U)), " 4294967295");
    EXPECT_EQ(text_of(uint64_text(std::numeric_limits<std::uint64_t>::max())), " 18446744073709551615");
    EXPECT_EQ(text_of(uint64_text(0)), " 0");
}

TEST_F(number_text, the_age_statement_builds_its_line_by_take_over)
{
    rt_string* working = string_new(0, 0);
    rt_string* space = string_from_cstr(" ");
    const float difference = 2024.0F - 1990.0F;
    rt_string* line = string_concat(single_text(difference), space);
    // The address is saved before the assignment because line is a temporary handed over to it and
    // is not read again afterwards.
    const std::uint8_t* bytes = line->data;
    string_assign(working, line);
    EXPECT_EQ(working->data, bytes) << "the concatenation's bytes are taken over";
    EXPECT_EQ(text_of(working), " 34 ");
    temp_cleanup(1, 0);
    EXPECT_EQ(temp_level(), 1);
    string_free(working);
    // With the variable freed, no pool bytes may remain, neither those of the number text nor
    // those of the joined line.
    EXPECT_EQ(string_system.string_pool.used, 0);
    EXPECT_TRUE(check_string_system({}));
}

} // namespace
