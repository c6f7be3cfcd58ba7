// The descriptor supply, the pool and its compaction, the temporaries list,
// the take-over assignment and the conventional-memory space.
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "tests/strings/string_test_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using pool_strings = string_system_test;

// An empty variable reserves only its spare bytes, so used is 32 at first. Being the last string
// in the pool, it can take the 3 bytes of "abc" where it stands, and used then ends right after
// them without spare room. Level 1 means that no temporary is left, since slot 0 is reserved.
TEST_F(pool_strings, first_working_string_sits_at_the_base_and_grows_in_place)
{
    rt_string* working = string_new(0, 0);
    EXPECT_EQ(working->data, string_system.string_pool.base);
    EXPECT_EQ(string_system.string_pool.used, pool_spare_bytes);

    string_assign(working, string_from_bytes("abc", 3));
    EXPECT_EQ(text_of(working), "abc");
    EXPECT_EQ(working->data, string_system.string_pool.base);
    EXPECT_EQ(string_system.string_pool.used, 3);
    EXPECT_EQ(temp_level(), 1);
}

// The newest string borders the unused end of the pool, so its release lowers used at once. With
// "hello" at offset 0, used falls back to 5 + 32 = 37 and then to 0.
TEST_F(pool_strings, releasing_the_newest_strings_gives_their_bytes_back)
{
    rt_string* first = pool_temporary("hello");
    rt_string* second = pool_temporary("world!");
    string_free(second);
    EXPECT_EQ(string_system.string_pool.used, pool_offset(first) + first->len + pool_spare_bytes);
    string_free(first);
    EXPECT_EQ(string_system.string_pool.used, 0);
    EXPECT_EQ(string_system.string_pool_list.count, 0);
    EXPECT_EQ(temp_level(), 1);
}

// Only the end of the pool and of the lists can be cut back, so releasing the older string just
// leaves a marker in its slot. Releasing the newer one then passes over that marker and frees
// both.
TEST_F(pool_strings, releasing_an_older_string_leaves_a_hole_until_compaction)
{
    rt_string* older = pool_temporary("older");
    rt_string* newer = pool_temporary("newer");
    const std::int64_t used = string_system.string_pool.used;
    string_free(older);
    EXPECT_EQ(string_system.string_pool_list.count, 2);
    EXPECT_EQ(string_system.string_pool_list.entries[0], free_marker());
    EXPECT_EQ(string_system.string_pool.used, used);
    // The slot of newer is still the topmost; only it holds the level up.
    EXPECT_EQ(temp_level(), 3);
    string_free(newer);
    EXPECT_EQ(temp_level(), 1);
    EXPECT_EQ(string_system.string_pool.used, 0);
}

// One released string in front of a kept one. The hole is 32 bytes larger than the length given
// here, because the spare bytes of the released string belong to it.
struct gap_case {
    std::int32_t hole_reserve; // length of the released string in front
    bool moved;
};

void PrintTo(const gap_case& c, std::ostream* os)
{
    *os << "a hole of " << c.hole_reserve << (c.moved ? ", moved" : ", kept");
}

class compaction_gap : public string_system_test, public ::testing::WithParamInterface<gap_case> {};

TEST_P(compaction_gap, moves_a_string_only_after_more_than_32_bytes)
{
    // Make the pool roomy first, so that setting up never compacts (tiny builds).
    string_pool_compact(4096);
    const gap_case c = GetParam();
    // Takes list index 0 and the start of the pool, so its size alone decides where the kept
    // string lands.
    rt_string* hole = string_new(c.hole_reserve, 0);
    rt_string* kept = pool_variable("kept");
    const std::int64_t before = pool_offset(kept);
    ASSERT_EQ(before, c.hole_reserve + pool_spare_bytes);
    string_free(hole);

    // A request of 0 asks for no extra room, so this call is only about closing gaps.
    string_pool_compact(0);
    EXPECT_EQ(pool_offset(kept), c.moved ? 0 : before);
    EXPECT_EQ(text_of(kept), "kept");
    // Compaction also drops the spare bytes behind the last string. For a kept gap of 32 used is
    // 32 + 4 = 36; after a move it is 4.
    EXPECT_EQ(string_system.string_pool.used, pool_offset(kept) + kept->len);
    EXPECT_EQ(kept->list_index, 1) << "compaction never changes list indexes";
}

// Lengths 0 and 1 give holes of 32 and 33 bytes, the two sides of the threshold; 40 gives 72, well
// past it.
constexpr gap_case gap_cases[] = {
    {0, false},
    {1, true},
    {40, true},
};

INSTANTIATE_TEST_SUITE_P(pool_strings, compaction_gap, ::testing::ValuesIn(gap_cases));

// Checks both the new size and that the live bytes and the descriptor's pointer follow the pool to
// its new block.
TEST_F(pool_strings, compaction_enlarges_to_request_plus_twice_the_size)
{
    constexpr std::int32_t live_bytes = 600000;
    constexpr std::int64_t request = 100;
    rt_string* big = string_new(live_bytes, 0);
    for (std::int32_t i = 0; i < live_bytes; ++i) {
        // Since 7 is odd, the pattern repeats only after 256 bytes, so a copy shifted by a smaller
        // distance shows up.
        big->data[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::int64_t size_before = string_system.string_pool.size;
    // Guards the setup: the demand has to reach the current size, or the pool would not need to
    // grow. With a pool of 1048576 bytes, 100 + 1200000 + 32 is enough.
    ASSERT_GE(request + 2 * live_bytes + pool_spare_bytes, size_before);

    string_pool_compact(request);
    EXPECT_EQ(string_system.string_pool.size, request + 2 * size_before);
    // Builds may use another initial size, so the literal is checked only for this one: 100 + 2 *
    // 1048576 = 2097252.
    if (string_pool_initial_size == 1048576) {
        EXPECT_EQ(string_system.string_pool.size, 2097252);
    }
    EXPECT_EQ(string_system.string_pool.used, live_bytes);
    EXPECT_EQ(big->data, string_system.string_pool.base);
    bool intact = true;
    for (std::int32_t i = 0; i < live_bytes; ++i) {
        intact = intact && big->data[i] == static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_TRUE(intact) << "the bytes must follow the moved block";
}

// The first compaction makes sure of some room even where the initial pool is tiny. Five live
// bytes and a request of 16 then stay far below the size, so the second one must not allocate a
// bigger pool.
TEST_F(pool_strings, compaction_keeps_a_pool_that_stays_under_half_full)
{
    string_pool_compact(4096);
    const std::int64_t size = string_system.string_pool.size;
    rt_string* small = pool_variable("small");
    string_pool_compact(16);
    EXPECT_EQ(string_system.string_pool.size, size);
    EXPECT_EQ(text_of(small), "small");
}

// Closing holes in the list is preferred to doubling it. Unlike pool compaction, this does change
// list indexes, so the descriptors must be updated along with the entries.
TEST_F(pool_strings, a_full_list_with_holes_is_compacted_without_growing)
{
    auto& list = string_system.string_pool_list;
    const std::int32_t capacity = list.capacity;
    std::vector<rt_string*> strings;
    for (std::int32_t i = 0; i <= capacity; ++i) {
        strings.push_back(string_new(0, 0));
    }
    // The list accepts one entry more than its capacity before it counts as full, so the next
    // string is the one that needs room.
    ASSERT_EQ(list.count, capacity + 1);
    // Release all but the last (which holds the count up).
    for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
        string_free(strings[i]);
    }
    rt_string* next = string_new(0, 0);
    EXPECT_EQ(list.capacity, capacity);
    // Only the survivor and the new string remain, at indexes 0 and 1 in their old order.
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(strings.back()->list_index, 0);
    EXPECT_EQ(next->list_index, 1);
}

TEST_F(pool_strings, a_full_list_without_holes_doubles)
{
    auto& list = string_system.string_pool_list;
    const std::int32_t capacity = list.capacity;
    std::unordered_set<const rt_string*> live;
    // Makes capacity + 2 strings. The last of them finds the list full with nothing to squeeze
    // out, so the list has to double.
    for (std::int32_t i = 0; i <= capacity + 1; ++i) {
        live.insert(string_new(0, 0));
    }
    EXPECT_EQ(list.capacity, capacity * 2);
    EXPECT_EQ(list.count, capacity + 2);
    EXPECT_TRUE(check_string_system(live));
}

using descriptor_supply = string_system_test;

// The free descriptors form a stack, so b, released last, comes back first. It was a temporary in
// slot 2, which is why its temporary fields are checked for zero.
TEST_F(descriptor_supply, released_descriptors_are_reused_last_in_first_out_and_zeroed)
{
    rt_string* a = pool_temporary("a");
    rt_string* b = pool_temporary("b");
    string_free(a);
    string_free(b);
    rt_string* again = string_new(0, 0);
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->is_temp, 0);
    EXPECT_EQ(again->temp_index, 0);
    EXPECT_EQ(string_new(0, 0), a);
}

// Conventional, fixed and external strings leave fields set that a pool
// string never writes; their descriptors must come back all zero.
TEST_F(descriptor_supply, a_reused_descriptor_of_any_kind_comes_back_zeroed)
{
    std::uint8_t storage[4] = {};
    // Five ways to set such fields: a conventional variable with a record, a conventional
    // temporary without one, fixed strings outside and inside the space, and an external string.
    // The braces fix the order in which they are made.
    std::vector<rt_string*> released = {string_new_lowmem(3, 0), string_new_lowmem(2, 1),
                                        string_new_fixed(storage, 4, 0),
                                        string_new_fixed(lowmem_space_start() + 8, 2, 0), string_from_cstr("x")};
    for (rt_string* s : released) {
        string_free(s);
    }
    for (std::size_t i = 0; i < released.size(); ++i) {
        // Alternates temporaries with bytes and empty variables, so both ways of making a pool
        // string are tried on reused descriptors. The stack hands them out in reverse order of
        // release.
        rt_string* s = i % 2 == 0 ? string_new(5, 1) : string_new(0, 0);
        EXPECT_EQ(s, released[released.size() - 1 - i]);
        EXPECT_EQ(s->in_lowmem, 0);
        EXPECT_EQ(s->lowmem_record, nullptr);
        EXPECT_EQ(s->lowmem_record_offset, 0);
        EXPECT_EQ(s->is_fixed, 0);
        EXPECT_EQ(s->is_external, 0);
        EXPECT_EQ(s->field_link, nullptr);
        EXPECT_EQ(s->is_temp, i % 2 == 0 ? 1 : 0);
    }
}

// Here the source's descriptor is released by the take-over inside the assignment and not by
// string_free, and this path has to clear the conventional fields as well.
TEST_F(descriptor_supply, a_conventional_variable_taken_over_as_a_temporary_comes_back_zeroed)
{
    rt_string* variable = string_new_lowmem(0, 0);
    rt_string* source = string_new_lowmem(3, 0);
    // Without a record on the source, the later checks for a cleared record would prove nothing.
    ASSERT_NE(source->lowmem_record, nullptr);
    string_assign(variable, string_make_temp(source));
    rt_string* reused = string_new(0, 0);
    EXPECT_EQ(reused, source);
    EXPECT_EQ(reused->in_lowmem, 0);
    EXPECT_EQ(reused->lowmem_record, nullptr);
    EXPECT_EQ(reused->lowmem_record_offset, 0);
    EXPECT_TRUE(check_string_system({variable, reused}));
}

// Descriptors come from the free stack first, then from the current block, and only then from a
// new block.
TEST_F(descriptor_supply, a_used_up_block_and_empty_free_stack_bring_a_new_zeroed_block)
{
    auto& d = string_system.descriptors;
    const descriptor_block* first = d.block;
    std::uint8_t storage[1] = {0};
    // Fixed strings outside the conventional space take a descriptor and
    // nothing else.
    for (std::int32_t i = d.next_in_block; i < descriptor_block_size; ++i) {
        string_new_fixed(storage, 1, 0);
    }
    // Using the last descriptor does not fetch the next block yet; that waits until one is really
    // needed.
    ASSERT_EQ(d.block, first);
    const std::int64_t allocations = runtime_allocations.count.load();
    rt_string* fresh = string_new_fixed(storage, 1, 0);
    // Exactly one allocation, for the block, because a fixed string outside the conventional space
    // needs no other memory.
    EXPECT_EQ(runtime_allocations.count.load(), allocations + 1);
    EXPECT_NE(d.block, first);
    EXPECT_EQ(d.next_in_block, 1);
    EXPECT_EQ(fresh->is_temp + fresh->temp_index + fresh->list_index, 0);
}

// The stack holds exactly its capacity, so the release after that doubles it. The top entry is
// checked to show that this very descriptor was stored after the growth.
TEST_F(descriptor_supply, the_free_stack_doubles_when_full)
{
    auto& d = string_system.descriptors;
    const std::int32_t capacity = d.free_capacity;
    std::uint8_t storage[1] = {0};
    std::vector<rt_string*> strings;
    for (std::int32_t i = 0; i <= capacity; ++i) {
        strings.push_back(string_new_fixed(storage, 1, 0));
    }
    for (rt_string* s : strings) {
        string_free(s);
    }
    EXPECT_EQ(d.free_capacity, capacity * 2);
    EXPECT_EQ(d.free_count, capacity + 1);
    EXPECT_EQ(d.free_descriptors[d.free_count - 1], strings.back());
}

using temporaries = string_system_test;

// A level that is not below the current one releases nothing, and the second argument is passed
// through as the result. A level of 0 is treated like 1, because slot 0 holds no string.
TEST_F(temporaries, cleanup_at_or_above_the_level_only_returns_the_value)
{
    pool_temporary("t");
    const std::int32_t level = temp_level();
    EXPECT_EQ(temp_cleanup(level, 7), 7);
    EXPECT_EQ(temp_cleanup(level + 5, -1), -1);
    EXPECT_EQ(temp_level(), level);
    // Slot 0 is never released, whatever level is asked for.
    EXPECT_EQ(temp_cleanup(0, 3), 3);
    EXPECT_EQ(temp_level(), 1);
    EXPECT_EQ(string_system.temp_string_list.entries[0], nullptr);
    EXPECT_TRUE(check_string_system({}));
}

// kept is in slot 1, and a, b and c fill slots 2 to 4. Releasing a leaves a marker in slot 2,
// which the cleanup must step over instead of treating it as a string.
TEST_F(temporaries, cleanup_releases_above_the_level_skipping_released_slots)
{
    rt_string* kept = pool_temporary("kept");
    const std::int32_t level = temp_level();
    rt_string* a = pool_temporary("a");
    pool_temporary("b");
    pool_temporary("c");
    string_free(a);
    EXPECT_EQ(temp_level(), level + 3);
    temp_cleanup(level, 0);
    EXPECT_EQ(temp_level(), level);
    EXPECT_EQ(text_of(kept), "kept");
    EXPECT_TRUE(check_string_system({kept}));
}

// The level starts at 1, so as many temporaries as the capacity bring it to capacity + 1, which
// still fits. The one after that forces the doubling.
TEST_F(temporaries, the_list_doubles_when_the_level_passes_its_capacity)
{
    auto& t = string_system.temp_string_list;
    const std::int32_t capacity = t.capacity;
    for (std::int32_t i = 0; i < capacity + 1; ++i) {
        string_from_bytes("x", 1);
    }
    EXPECT_EQ(t.capacity, capacity * 2);
    EXPECT_EQ(temp_level(), capacity + 2);
    temp_cleanup(1, 0);
    EXPECT_EQ(temp_level(), 1);
    EXPECT_TRUE(check_string_system({}));
}

// No new string is made when one side is empty, so neither operand is consumed. Both temporaries
// keep their slots, and the level stays at 3 until the cleanup.
TEST_F(temporaries, concatenation_with_an_empty_operand_returns_the_other)
{
    rt_string* x = pool_temporary("x");
    rt_string* empty = string_from_bytes("", 0);
    EXPECT_EQ(string_concat(x, empty), x);
    EXPECT_EQ(empty->is_temp, 1) << "the empty operand stays until cleanup";
    EXPECT_EQ(string_concat(empty, x), x);
    EXPECT_EQ(temp_level(), 3);
    temp_cleanup(1, 0);
    EXPECT_EQ(temp_level(), 1);
}

// The result is created while its operands still exist and therefore takes slot 2, above the "24"
// in slot 1. Only then is the temporary operand released; the variable is not touched.
TEST_F(temporaries, concatenation_consumes_its_temporary_operands)
{
    rt_string* variable = pool_variable("age ");
    rt_string* r = string_concat(variable, string_from_cstr("24"));
    EXPECT_EQ(text_of(r), "age 24");
    EXPECT_EQ(r->is_temp, 1);
    // The operand's slot below r is released; r holds the level up.
    EXPECT_EQ(r->temp_index, 2);
    EXPECT_EQ(string_system.temp_string_list.entries[1], free_marker());
    EXPECT_EQ(temp_level(), 3);
    EXPECT_EQ(text_of(variable), "age ");
    EXPECT_TRUE(check_string_system({variable, r}));
}

using assignment = string_system_test;

// Instead of copying, the variable adopts the temporary's bytes and its place in the pool list.
// The variable's old list slot becomes a marker, and the temporary's descriptor goes back to the
// free stack.
TEST_F(assignment, a_temporary_concatenation_is_taken_over_without_copying)
{
    rt_string* working = string_new(0, 0);
    const std::int32_t old_index = working->list_index;
    rt_string* sum = string_concat(pool_temporary("24"), string_from_cstr(" "));
    const std::uint8_t* bytes = sum->data;
    const std::int32_t sum_index = sum->list_index;
    const std::int32_t level = temp_level();
    // The sum must be the topmost temporary, because only then does the take-over lower the level.
    ASSERT_EQ(sum->temp_index, level - 1);

    EXPECT_EQ(string_assign(working, sum), working);
    EXPECT_EQ(working->data, bytes);
    EXPECT_EQ(text_of(working), "24 ");
    EXPECT_EQ(working->list_index, sum_index);
    EXPECT_EQ(string_system.string_pool_list.entries[sum_index], working);
    EXPECT_EQ(string_system.string_pool_list.entries[old_index], free_marker());
    // The level drops by the sum's own slot only. The released operand slots below it are not
    // passed over here, unlike in string_free.
    EXPECT_EQ(temp_level(), level - 1);
    EXPECT_EQ(string_system.descriptors.free_descriptors[string_system.descriptors.free_count - 1], sum);
    EXPECT_TRUE(check_string_system({working}));
}

// With lower in slot 1 and upper in slot 2, taking over lower leaves a marker and the level stays
// at 3. The later cleanup must skip that marker, or it would release bytes that now belong to the
// variable.
TEST_F(assignment, take_over_of_a_temporary_below_the_top_leaves_the_level)
{
    rt_string* working = string_new(0, 0);
    rt_string* lower = pool_temporary("lower");
    pool_temporary("upper");
    const std::int32_t level = temp_level();
    string_assign(working, lower);
    EXPECT_EQ(temp_level(), level);
    EXPECT_EQ(string_system.temp_string_list.entries[level - 2], free_marker());
    temp_cleanup(1, 0);
    EXPECT_EQ(text_of(working), "lower");
    EXPECT_TRUE(check_string_system({working}));
}

// The source is assigned to a fixed string of 5 bytes, and the result is what its storage must
// then show.
struct fixed_case {
    const char* source;
    const char* result;
};

void PrintTo(const fixed_case& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.source)) << " gives "
        << ::testing::PrintToString(std::string(c.result));
}

class fixed_assignment : public string_system_test, public ::testing::WithParamInterface<fixed_case> {};

TEST_P(fixed_assignment, pads_with_spaces_or_truncates)
{
    // The fixed string covers only the first 5 of these 7 bytes; the rest stand guard behind it.
    std::uint8_t storage[7] = {'#', '#', '#', '#', '#', '#', '#'};
    rt_string* fixed = string_new_fixed(storage, 5, 0);
    string_assign(fixed, string_from_cstr(GetParam().source));
    EXPECT_EQ(text_of(fixed), GetParam().result);
    EXPECT_EQ(fixed->len, 5);
    EXPECT_EQ(storage[5], '#') << "nothing is written past the fixed length";
    // The bytes were copied, yet the temporary source still has to be released by the assignment.
    EXPECT_EQ(temp_level(), 1);
}

constexpr fixed_case fixed_cases[] = {
    {"ab", "ab   "},
    {"abcdefg", "abcde"},
    {"", "     "},
    {"12345", "12345"},
};

INSTANTIATE_TEST_SUITE_P(assignment, fixed_assignment, ::testing::ValuesIn(fixed_cases));

// The source is a variable, so its bytes must be copied and both strings live on. Five bytes fit
// into the 11 already held, so the destination stays where it is.
TEST_F(assignment, a_shorter_value_is_copied_in_place)
{
    rt_string* v = pool_variable("longer text");
    rt_string* after = pool_variable("after");
    const std::uint8_t* at = v->data;
    string_assign(v, after);
    EXPECT_EQ(v->data, at);
    EXPECT_EQ(text_of(v), "after");
    EXPECT_EQ(text_of(after), "after");
}

// The new value has 31 bytes and v owns 2 + 32 = 34 before the next string begins, so it grows
// without moving. The roomy pool keeps a compaction from shifting addresses in between.
TEST_F(assignment, growth_into_the_spare_bytes_stays_in_place)
{
    string_pool_compact(4096);
    rt_string* v = string_new(2, 0);
    std::memcpy(v->data, "ab", 2);
    rt_string* after = pool_variable("after");
    const std::uint8_t* at = v->data;
    // v was made with 32 spare bytes after its 2.
    string_assign(v, string_from_cstr("0123456789012345678901234567890"));
    EXPECT_EQ(v->data, at);
    EXPECT_EQ(text_of(after), "after");
    EXPECT_TRUE(check_string_system({v, after}));
}

// 80 bytes do not fit before the next string, so v moves behind it. Its list index has to move
// too, since the list keeps strings in the order of their addresses.
TEST_F(assignment, growth_past_the_next_string_relocates_to_the_end)
{
    rt_string* v = pool_variable("ab");
    rt_string* after = pool_variable("after");
    const std::string longer(80, 'q');
    string_assign(v, string_from_bytes(longer.data(), static_cast<std::int32_t>(longer.size())));
    EXPECT_EQ(text_of(v), longer);
    EXPECT_EQ(text_of(after), "after");
    EXPECT_GT(v->data, after->data);
    EXPECT_EQ(v->list_index, after->list_index + 1);
    EXPECT_EQ(string_system.string_pool.used, pool_offset(v) + v->len);
    EXPECT_TRUE(check_string_system({v, after}));
}

// The released strings above v no longer block it, so v can spread over their bytes from the base
// of the pool. They must be gone from the list as well, which leaves a count of 1.
TEST_F(assignment, growth_over_released_strings_cuts_the_list_back)
{
    rt_string* v = pool_variable("ab");
    rt_string* gone = pool_variable("gone");
    rt_string* also_gone = pool_variable("also gone");
    string_free(gone);
    string_free(also_gone);
    const std::string longer(60, 'z');
    string_assign(v, string_from_bytes(longer.data(), static_cast<std::int32_t>(longer.size())));
    EXPECT_EQ(v->data, string_system.string_pool.base);
    EXPECT_EQ(string_system.string_pool_list.count, 1);
    // Growth in place reserves no new spare bytes, so used ends exactly after the 60.
    EXPECT_EQ(string_system.string_pool.used, 60);
    EXPECT_EQ(text_of(v), longer);
}

// A pending error makes the assignment return the destination unchanged. It must not consume the
// source either, so the temporary is still there for the cleanup, which works despite the error.
TEST_F(assignment, does_nothing_while_an_error_is_pending)
{
    rt_string* v = pool_variable("before");
    raise_error(error_illegal_function_call);
    rt_string* t = pool_temporary("after");
    EXPECT_EQ(string_assign(v, t), v);
    EXPECT_EQ(text_of(v), "before");
    EXPECT_EQ(t->is_temp, 1) << "the source is left for statement cleanup";
    temp_cleanup(1, 0);
    EXPECT_TRUE(check_string_system({v}));
}

// Self-assignment must not follow the usual path for temporaries, which would release the source
// and with it the destination.
TEST_F(assignment, a_string_assigned_to_itself_is_unchanged)
{
    rt_string* v = pool_variable("same");
    rt_string* t = pool_temporary("temp");
    EXPECT_EQ(string_assign(v, v), v);
    EXPECT_EQ(string_assign(t, t), t);
    EXPECT_EQ(text_of(v), "same");
    EXPECT_EQ(text_of(t), "temp");
    EXPECT_TRUE(check_string_system({v, t}));
}

using conventional_strings = string_system_test;

// Strings grow upwards from offset 256 and records grow downwards from the limit, 65536 - 8 =
// 65528. The space is full when the two meet.
TEST_F(conventional_strings, start_up_leaves_the_limit_below_eight_zeroed_bytes)
{
    const auto& space = string_system.lowmem_string_space;
    EXPECT_EQ(space.limit, 65528);
    EXPECT_EQ(space.used, 256);
    EXPECT_EQ(lowmem_space_start(), conventional_memory + 0x500);
}

// Each variable gets a 4-byte record below the previous one: a word with the length, then a word
// with the offset. The first is at 65528 - 4 = 65524, the second at 65520.
TEST_F(conventional_strings, line_end_string_is_the_first_string_with_its_record)
{
    rt_string* line_end = string_new_lowmem(0, 0);
    rt_string* space = string_new_lowmem(1, 0);
    space->data[0] = ' ';
    EXPECT_EQ(lowmem_offset(line_end), 256);
    EXPECT_EQ(line_end->list_index, 0);
    EXPECT_EQ(line_end->lowmem_record_offset, 65524);
    EXPECT_EQ(lowmem_word(65524), 0U);
    EXPECT_EQ(lowmem_word(65526), 256U);
    EXPECT_EQ(space->lowmem_record_offset, 65520);
    EXPECT_EQ(lowmem_word(65520), 1U);
    // Both strings start at 256, because the first is empty and the conventional space adds no
    // spare bytes between strings.
    EXPECT_EQ(lowmem_word(65522), 256U);
    EXPECT_EQ(string_system.lowmem_string_space.limit, 65520);
    EXPECT_EQ(string_system.lowmem_string_space.used, 257);
}

// The strings start at 256, 259 and 263. After b is released, c moves down to 259 and used becomes
// 261. Even this 4-byte hole is closed, whereas the pool tolerates gaps of up to 32 bytes.
TEST_F(conventional_strings, compaction_packs_strings_and_rewrites_their_records)
{
    rt_string* a = string_new_lowmem(3, 0);
    std::memcpy(a->data, "aaa", 3);
    rt_string* b = string_new_lowmem(4, 0);
    std::memcpy(b->data, "bbbb", 4);
    rt_string* c = string_new_lowmem(2, 0);
    std::memcpy(c->data, "cc", 2);
    string_free(b);
    lowmem_space_compact(0);
    EXPECT_EQ(lowmem_offset(c), 259);
    EXPECT_EQ(text_of(c), "cc");
    EXPECT_EQ(string_system.lowmem_string_space.used, 261);
    EXPECT_TRUE(check_string_system({a, c}));
}

// The variable adopts the bytes without copying, as in the pool. The temporary brings no record
// along, so the variable's own record has to describe the new place.
TEST_F(conventional_strings, a_conventional_temporary_is_taken_over_by_a_conventional_variable)
{
    rt_string* v = string_new_lowmem(0, 0);
    rt_string* t = string_new_lowmem(5, 1);
    std::memcpy(t->data, "hello", 5);
    EXPECT_EQ(t->lowmem_record, nullptr) << "temporaries have no record";
    const std::uint8_t* bytes = t->data;
    string_assign(v, t);
    EXPECT_EQ(v->data, bytes);
    EXPECT_EQ(text_of(v), "hello");
    EXPECT_EQ(temp_level(), 1);
    EXPECT_TRUE(check_string_system({v}));
}

// A pool temporary cannot be taken over here, because the variable's bytes have to lie inside the
// conventional space.
TEST_F(conventional_strings, a_pool_value_is_copied_into_the_space)
{
    rt_string* v = string_new_lowmem(0, 0);
    string_assign(v, pool_temporary("pool bytes"));
    EXPECT_EQ(text_of(v), "pool bytes");
    EXPECT_GE(lowmem_offset(v), 256);
    EXPECT_TRUE(check_string_system({v}));
}

// The record depends on where the bytes lie and on the string not being a temporary. The variable
// gets length 3 and offset 1000 in its record; a temporary over the same bytes leaves the limit
// alone.
TEST_F(conventional_strings, a_fixed_string_inside_the_space_gets_a_record)
{
    std::uint8_t* at = lowmem_space_start() + 1000;
    std::copy_n("fix", 3, at);
    const std::int32_t limit = string_system.lowmem_string_space.limit;
    rt_string* fixed = string_new_fixed(at, 3, 0);
    EXPECT_EQ(string_system.lowmem_string_space.limit, limit - 4);
    EXPECT_EQ(lowmem_word(limit - 4), 3U);
    EXPECT_EQ(lowmem_word(limit - 2), 1000U);
    rt_string* temporary = string_new_fixed(at, 3, 1);
    EXPECT_EQ(temporary->lowmem_record, nullptr);
    EXPECT_EQ(string_system.lowmem_string_space.limit, limit - 4);
    EXPECT_EQ(text_of(fixed), "fix");
}

} // namespace

namespace {

// The name becomes part of the test's name, and make creates a string that needs a new record.
struct record_case {
    const char* name;
    rt_string* (*make)();
};

void PrintTo(const record_case& c, std::ostream* os)
{
    *os << "a " << c.name << " record";
}

rt_string* new_conventional_variable()
{
    return string_new_lowmem(0, 0);
}

// Offset 16 lies inside the space but below the first string, so the bytes are apart from those
// that compaction moves.
rt_string* new_fixed_inside_space()
{
    return string_new_fixed(lowmem_space_start() + 16, 4, 0);
}

class record_after_holes : public string_system_test, public ::testing::WithParamInterface<record_case> {};

// Released strings that fill the space up to the limit are holes: they must
// be closed before a new record is refused.
TEST_P(record_after_holes, compacts_instead_of_failing)
{
    const std::int32_t limit = string_system.lowmem_string_space.limit;
    // A temporary is used because it takes no record, so the limit stays put. With a limit of
    // 65528 it has 65270 bytes and ends at 65526, leaving 2 bytes where a record needs 4.
    string_free(string_new_lowmem(limit - lowmem_first_string - 2, 1));
    // Unlike in the pool, releasing the newest string does not lower used here; only a compaction
    // gets the bytes back.
    ASSERT_EQ(string_system.lowmem_string_space.used, limit - 2);
    rt_string* s = GetParam().make();
    EXPECT_EQ(string_system.lowmem_string_space.limit, limit - lowmem_record_bytes);
    // The hole is gone, and neither string adds to used: the variable is empty, and the fixed one
    // brings its own bytes.
    EXPECT_EQ(string_system.lowmem_string_space.used, lowmem_first_string);
    EXPECT_TRUE(check_string_system({s}));
}

constexpr record_case record_cases[] = {
    {"variable", new_conventional_variable},
    {"fixed", new_fixed_inside_space},
};

INSTANTIATE_TEST_SUITE_P(conventional_strings, record_after_holes, ::testing::ValuesIn(record_cases),
                         [](const ::testing::TestParamInfo<record_case>& param_info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores.
                             return std::string(param_info.param.name);
                         });

} // namespace
