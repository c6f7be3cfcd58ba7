// Extractions, comparisons and the other string functions, and variable
// storage.
#include "runtime/strings/strings_reset.h"
#include "runtime/strings/variable_pool.h"
#include "tests/strings/string_test_support.h"

#include <cstring>
#include <vector>

namespace {

// Positions count from 1, and a part that starts before the string loses the places in front of
// it. Start 0 with n 3 covers positions 0 to 2 and gives "HE"; start -2 with n 5 covers -2 to 2
// and gives "HE" too.
struct mid_case {
    std::int32_t start;
    std::int32_t n;
    // Zero means that no length was given and n is ignored, so the part runs to the end: start 2
    // gives "ELLO". With the flag set, n counts as it stands, and -1 gives an empty string.
    std::int32_t has_n;
    const char* result;
};

void PrintTo(const mid_case& c, std::ostream* os)
{
    *os << "MID$(\"HELLO\", " << c.start;
    if (c.has_n != 0) {
        *os << ", " << c.n;
    }
    *os << ") = " << ::testing::PrintToString(std::string(c.result));
}

class mid_of_hello : public string_system_test, public ::testing::WithParamInterface<mid_case> {};

TEST_P(mid_of_hello, gives_the_normalised_part)
{
    const mid_case c = GetParam();
    rt_string* hello = pool_variable("HELLO");
    rt_string* r = string_mid(hello, c.start, c.n, c.has_n);
    EXPECT_EQ(text_of(r), c.result) << "start " << c.start << " n " << c.n << " has_n " << c.has_n;
    // The variable is read again after the call because string_mid may return the operand itself,
    // and for other operands it may work in place.
    EXPECT_EQ(text_of(hello), "HELLO") << "a variable operand is never changed";
}

// clang-format off
constexpr mid_case mid_cases[] = {
    {0, 3, 1, "HE"},
    {4, 10, 1, "LO"},
    {6, 1, 1, ""},
    {2, 0, 0, "ELLO"},
    {-2, 5, 1, "HE"},
    {2, -1, 1, ""},
    {1, 5, 1, "HELLO"},
    {9, 0, 0, ""},
    {3, 1, 1, "L"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(string_mid, mid_of_hello, ::testing::ValuesIn(mid_cases));

using extraction = string_system_test;

// A count past the end is cut to the length, so string_right with 10 still means all five
// characters. Start 0 with no length also covers the whole string. Callers must therefore expect
// the result to be the variable itself and not a fresh copy.
TEST_F(extraction, whole_string_counts_return_the_same_descriptor)
{
    rt_string* hello = pool_variable("HELLO");
    EXPECT_EQ(string_right(hello, 10), hello);
    EXPECT_EQ(string_left(hello, 5), hello);
    EXPECT_EQ(string_mid(hello, 1, 5, 1), hello);
    EXPECT_EQ(string_mid(hello, 0, 0, 0), hello);
    // Level 1 is what these tests see when no temporary is held, so none of the four calls made
    // one.
    EXPECT_EQ(temp_level(), 1);
}

TEST_F(extraction, a_pool_temporary_is_changed_in_place)
{
    rt_string* t = pool_temporary("HELLO");
    const std::uint8_t* bytes = t->data;
    EXPECT_EQ(string_right(t, 3), t);
    // Keeping the last three of five bytes moves the data pointer forward by two; nothing is
    // copied.
    EXPECT_EQ(t->data, bytes + 2);
    EXPECT_EQ(text_of(t), "LLO");
    // This call works on the already shortened "LLO", so both cuts add up on one descriptor: first
    // the front moves, then the length shrinks to 2.
    EXPECT_EQ(string_left(t, 2), t);
    EXPECT_EQ(text_of(t), "LL");
    rt_string* u = pool_temporary("abcdef");
    const std::uint8_t* u_bytes = u->data;
    EXPECT_EQ(string_mid(u, 2, 3, 1), u);
    EXPECT_EQ(u->data, u_bytes + 1);
    EXPECT_EQ(text_of(u), "bcd");
    // Both descriptors now point past the place where their text began, and the consistency check
    // must still accept them.
    EXPECT_TRUE(check_string_system({t, u}));
}

// Temporaries outside the string pool cannot be cut in place. The result is a separate temporary,
// and the operand is released by the call, so the caller must not use it again.
TEST_F(extraction, other_operands_give_a_new_temporary_and_are_consumed)
{
    rt_string* external = string_from_cstr("HELLO");
    rt_string* r = string_left(external, 2);
    EXPECT_NE(r, external);
    EXPECT_EQ(text_of(r), "HE");
    EXPECT_EQ(r->is_temp, 1);
    // The operand was the first temporary made in this test, and its slot in the list must be free
    // again while r is still live.
    EXPECT_EQ(string_system.temp_string_list.entries[1], free_marker());

    rt_string* conventional = string_new_lowmem(5, 1);
    // Exactly five bytes are filled, with no terminator, since the descriptor carries the length.
    std::memcpy(conventional->data, "WORLD", 5);
    rt_string* right = string_right(conventional, 3);
    EXPECT_EQ(text_of(right), "RLD");
    // The part of a low-memory string is not itself placed in low memory.
    EXPECT_EQ(right->in_lowmem, 0);
    EXPECT_TRUE(check_string_system({r, right}));
}

struct transform_case {
    const char* name;
    // Holding the function in the row lets one test body put every transform through the same
    // ownership checks.
    rt_string* (*apply)(rt_string*);
    const char* input;
    const char* result;
};

void PrintTo(const transform_case& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.input)) << " gives "
        << ::testing::PrintToString(std::string(c.result));
}

class transforms : public string_system_test, public ::testing::WithParamInterface<transform_case> {};

// The same input goes through the function twice. As a variable it must keep its text, which is
// read again after the call; as a pool temporary it must come back as the same descriptor with the
// new text.
TEST_P(transforms, of_a_variable_and_of_a_temporary)
{
    const transform_case c = GetParam();
    rt_string* variable = pool_variable(c.input);
    rt_string* from_variable = c.apply(variable);
    EXPECT_EQ(text_of(from_variable), c.result);
    EXPECT_EQ(text_of(variable), c.input);
    rt_string* temporary = pool_temporary(c.input);
    rt_string* from_temporary = c.apply(temporary);
    EXPECT_EQ(from_temporary, temporary) << "pool temporaries change in place";
    EXPECT_EQ(text_of(from_temporary), c.result);
    // The set names the descriptors still in use when the system is checked. The original
    // temporary needs no entry of its own, since from_temporary is expected to be the same
    // descriptor.
    std::unordered_set<const rt_string*> live = {variable, from_temporary};
    if (from_variable != variable) {
        live.insert(from_variable);
    }
    EXPECT_TRUE(check_string_system(live));
}

// The inputs sit on the edges of the rules. Case changes touch only ASCII letters, so the
// neighbours @, [, ` and { and the byte C4 stay. Trimming removes spaces alone: a tab ends it, and
// the spaces behind the tab are kept. A string of nothing but spaces becomes empty.
constexpr transform_case transform_cases[] = {
    {"ucase", string_ucase, "Hello, world 1{}`~", "HELLO, WORLD 1{}`~"},
    {"lcase", string_lcase, "Hello, WORLD @[\xC4", "hello, world @[\xC4"},
    {"ltrim", string_ltrim, "  \t a b  ", "\t a b  "},
    {"rtrim", string_rtrim, "  a b \t  ", "  a b \t"},
    {"ltrim_all", string_ltrim, "    ", ""},
    {"rtrim_all", string_rtrim, "   ", ""},
};

INSTANTIATE_TEST_SUITE_P(string_functions, transforms, ::testing::ValuesIn(transform_cases),
                         [](const ::testing::TestParamInfo<transform_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

using string_functions = string_system_test;

// True is -1 and false is 0. The strings with a null inside are built from an explicit length,
// because a C string would end at the null and "a\0b" and "a\0c" would then look equal.
TEST_F(string_functions, equality_compares_length_and_bytes)
{
    EXPECT_EQ(string_equal(string_from_cstr(""), string_from_cstr("")), -1);
    EXPECT_EQ(string_equal(string_from_cstr("a"), string_from_cstr("A")), 0);
    EXPECT_EQ(string_equal(string_from_bytes("a\0b", 3), string_from_bytes("a\0b", 3)), -1);
    EXPECT_EQ(string_equal(string_from_bytes("a\0b", 3), string_from_bytes("a\0c", 3)), 0);
    EXPECT_EQ(string_not_equal(string_from_cstr("ab"), string_from_cstr("abc")), -1);
    EXPECT_EQ(string_not_equal(string_from_cstr("abc"), string_from_cstr("abc")), 0);
    // Six comparisons with two temporaries each leave twelve on the list, above the starting level
    // of 1.
    EXPECT_EQ(temp_level(), 13) << "comparisons do not consume their operands";
}

TEST_F(string_functions, space_fill_and_chr)
{
    EXPECT_EQ(text_of(string_space(3)), "   ");
    EXPECT_EQ(text_of(string_space(-4)), "");
    EXPECT_EQ(text_of(string_fill(4, '*')), "****");
    EXPECT_EQ(text_of(string_chr(65)), "A");
    EXPECT_EQ(string_chr(0)->data[0], 0);
    EXPECT_EQ(string_chr(255)->data[0], 255);
    // A negative count means an empty string and not an error, and 0 and 255 are valid character
    // codes.
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
}

// The codes run from 0 to 255, and 256 and -1 test both sides of that range. The caller still gets
// a usable descriptor, so an expression can go on while the error is pending.
TEST_F(string_functions, chr_and_fill_out_of_range_give_an_empty_temporary_and_error_5)
{
    rt_string* r = string_chr(256);
    EXPECT_EQ(r->len, 0);
    EXPECT_EQ(r->is_temp, 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    // The flag is cleared between calls so that each 5 is known to come from the call just before
    // it.
    reset_runtime_flags();
    EXPECT_EQ(string_chr(-1)->len, 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    reset_runtime_flags();
    EXPECT_EQ(string_fill(3, 300)->len, 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
}

TEST_F(string_functions, codes_lengths_and_their_errors)
{
    rt_string* v = pool_variable("AZ");
    EXPECT_EQ(string_code(v), 65);
    EXPECT_EQ(string_code_at(v, 2), 90);
    // Bytes are read as unsigned: FF must give 255, not -1.
    EXPECT_EQ(string_code_at(string_from_bytes("\xFF", 1), 1), 255);
    EXPECT_EQ(string_len(v), 2);
    EXPECT_EQ(string_len(pool_temporary("four")), 4);
    EXPECT_EQ(temp_level(), 1) << "temporary operands are consumed";
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
    // Position 3 is one past the end of "AZ". The result is 0, which is also the code of a null
    // byte, so only the pending error tells the two apart.
    EXPECT_EQ(string_code_at(v, 3), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    reset_runtime_flags();
    EXPECT_EQ(string_code(string_from_cstr("")), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    // The empty temporary is consumed although the call failed, so the error path must release its
    // operand as well.
    EXPECT_EQ(temp_level(), 1);
}

struct instr_case {
    std::int32_t start;
    const char* s;
    const char* find;
    std::int32_t has_start;
    // The position counts from 1, and 0 means not found.
    std::int32_t position;
};

void PrintTo(const instr_case& c, std::ostream* os)
{
    *os << "INSTR(";
    if (c.has_start != 0) {
        *os << c.start << ", ";
    }
    *os << ::testing::PrintToString(std::string(c.s)) << ", " << ::testing::PrintToString(std::string(c.find))
        << ") = " << c.position;
}

class instr : public string_system_test, public ::testing::WithParamInterface<instr_case> {};

// The search for "aab" in "aaab" must begin again at position 2 after a partial match at 1. An
// empty search text is found at start itself, so start 2 gives 2, but only while start lies inside
// the string: 6 in "HELLO", or 1 in an empty string, gives 0 without an error.
TEST_P(instr, finds_the_first_occurrence_at_or_after_start)
{
    const instr_case c = GetParam();
    EXPECT_EQ(string_instr(c.start, string_from_cstr(c.s), string_from_cstr(c.find), c.has_start), c.position)
        << c.s << " / " << c.find << " from " << c.start;
    // Both operands are temporaries, and both must be released whether or not a match was found.
    EXPECT_EQ(temp_level(), 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
}

// clang-format off
constexpr instr_case instr_cases[] = {
    {0, "HELLO", "L", 0, 3},
    {4, "HELLO", "L", 1, 4},
    {5, "HELLO", "L", 1, 0},
    {1, "HELLO", "LO", 1, 4},
    {1, "HELLO", "HELLO!", 1, 0},
    {2, "HELLO", "", 1, 2},
    {6, "HELLO", "", 1, 0},
    {1, "", "", 1, 0},
    {1, "aaab", "aab", 1, 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(string_functions, instr, ::testing::ValuesIn(instr_cases));

// Start 0 is an error only when has_start is set; the first row of the table passes 0 with the
// flag clear and searches from the beginning. The operands are consumed here too.
TEST_F(string_functions, instr_from_below_1_is_error_5)
{
    EXPECT_EQ(string_instr(0, string_from_cstr("abc"), string_from_cstr("a"), 1), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
    EXPECT_EQ(temp_level(), 1);
}

// The number of bytes written is the smallest of n, when given, the source length and the room
// from start to the end. "xyz" at 4 has room for two and gives "HELxy"; n 2 cuts "abcd" to "ab"; n
// 9 with "!" still writes one byte.
struct mid_statement_case {
    std::int32_t start;
    std::int32_t n;
    std::int32_t has_n;
    const char* source;
    const char* result;
};

void PrintTo(const mid_statement_case& c, std::ostream* os)
{
    *os << "MID$(\"HELLO\", " << c.start;
    if (c.has_n != 0) {
        *os << ", " << c.n;
    }
    *os << ") = " << ::testing::PrintToString(std::string(c.source)) << " gives "
        << ::testing::PrintToString(std::string(c.result));
}

class mid_statement : public string_system_test, public ::testing::WithParamInterface<mid_statement_case> {};

TEST_P(mid_statement, overwrites_in_place_without_changing_the_length)
{
    const mid_statement_case c = GetParam();
    rt_string* v = pool_variable("HELLO");
    const std::uint8_t* bytes = v->data;
    string_mid_statement(v, c.start, c.n, string_from_cstr(c.source), c.has_n);
    EXPECT_EQ(text_of(v), c.result);
    // The variable must keep its own storage: the bytes are overwritten where they lie, with no
    // new string behind the descriptor.
    EXPECT_EQ(v->data, bytes);
    EXPECT_EQ(temp_level(), 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0U);
}

// clang-format off
constexpr mid_statement_case mid_statement_cases[] = {
    {2, 0, 0, "ipp", "HippO"},
    {4, 0, 0, "xyz", "HELxy"},
    {1, 2, 1, "abcd", "abLLO"},
    {5, 9, 1, "!", "HELL!"},
    {3, 0, 1, "abc", "HELLO"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(string_functions, mid_statement, ::testing::ValuesIn(mid_statement_cases));

// Start 6 is one past the last byte of "HELLO". The target must stay whole when the error is
// raised, unlike a count of 0, which also changes nothing but is no error.
TEST_F(string_functions, mid_statement_outside_the_string_is_error_5)
{
    rt_string* v = pool_variable("HELLO");
    string_mid_statement(v, 6, 0, string_from_cstr("x"), 0);
    EXPECT_EQ(text_of(v), "HELLO");
    EXPECT_EQ(runtime_flags.pending_error.load(), 5U);
}

struct variable_case {
    std::int64_t left_free; // bytes left before the request
    std::int32_t request;
    bool new_block;
};

void PrintTo(const variable_case& c, std::ostream* os)
{
    *os << c.request << " of " << c.left_free << " free bytes" << (c.new_block ? ", a new block" : ", the same block");
}

// This fixture does not build on string_system_test, so it resets the layer itself; each row needs
// an untouched first block.
class variable_alloc_end : public ::testing::TestWithParam<variable_case> {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_strings_layer();
    }
};

TEST_P(variable_alloc_end, starts_a_new_block_when_the_bump_reaches_end)
{
    const variable_case c = GetParam();
    auto& v = variable_pool;
    const std::uint8_t* first_start = v.start;
    // The arithmetic below rests on this size, so the test stops here if it differs.
    ASSERT_EQ(v.block_size, variable_first_block_bytes);
    // This request uses up all but left_free bytes of the first block, which puts the bump pointer
    // exactly that far from the end.
    ASSERT_EQ(variable_alloc(static_cast<std::int32_t>(variable_first_block_bytes - c.left_free)), first_start);
    const std::uint8_t* next = v.next;
    std::uint8_t* got = variable_alloc(c.request);
    if (c.new_block) {
        EXPECT_NE(v.start, first_start);
        EXPECT_EQ(got, v.start);
        // The new block has room for the request plus twice the first block's size, so a large
        // request cannot outgrow it.
        EXPECT_EQ(v.block_size, c.request + 2 * variable_first_block_bytes);
        EXPECT_EQ(v.next, v.start + c.request);
        EXPECT_EQ(v.end, v.start + v.block_size);
    } else {
        EXPECT_EQ(got, next);
        EXPECT_EQ(v.start, first_start);
        EXPECT_EQ(v.next, next + c.request);
    }
}

// The limit is strict: 7 of 8 free bytes stay in the block, but 8 of 8 start a new one, so the
// bump pointer never comes to rest on the end.
constexpr variable_case variable_cases[] = {
    {8, 4, false},
    {8, 7, false},
    {8, 8, true},
    {8, 9, true},
};

INSTANTIATE_TEST_SUITE_P(variable_storage, variable_alloc_end, ::testing::ValuesIn(variable_cases));

TEST(variable_storage, storage_handed_out_stays_valid_across_blocks)
{
    reset_runtime_alloc();
    reset_variable_pool();
    auto* first = reinterpret_cast<float*>(variable_alloc(4));
    *first = 1990.0F;
    // A request as large as the whole first block cannot fit behind the four bytes already taken,
    // so it forces a new block. The pointer to the first value must stay good, as callers keep
    // such addresses.
    variable_alloc(static_cast<std::int32_t>(variable_first_block_bytes));
    auto* second = reinterpret_cast<float*>(variable_alloc(4));
    *second = 2024.0F;
    EXPECT_EQ(*first, 1990.0F);
    EXPECT_EQ(*second - *first, 34.0F);
}

TEST(variable_storage, release_to_a_mark_inside_the_block_or_back_to_its_start)
{
    reset_runtime_alloc();
    reset_variable_pool();
    auto& v = variable_pool;
    variable_alloc(16);
    std::uint8_t* mark = v.next;
    variable_alloc(32);
    // The mark was taken after 16 bytes, so this gives back the 32 allocated since and keeps the
    // earlier ones.
    variable_release_to(mark);
    EXPECT_EQ(v.next, mark);
    std::uint8_t outside = 0;
    // The address of a local variable cannot lie in the block. Such a mark gives back everything
    // in the current block, so the bump pointer returns to its start.
    variable_release_to(&outside);
    EXPECT_EQ(v.next, v.start);
}

} // namespace
