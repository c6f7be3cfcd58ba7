// Exhausted memory in the string system and variable storage: every table
// that cannot grow ends the process with its critical error box.
#include "runtime/strings/variable_pool.h"
#include "tests/strings/string_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::uint8_t outside_storage[1];

// A descriptor and nothing else: a fixed string outside the conventional space.
rt_string* bare_descriptor()
{
    return string_new_fixed(outside_storage, 1, 0);
}

void grow_string_pool()
{
    fail_allocation_after(1);
    string_new(static_cast<std::int32_t>(string_system.string_pool.size), 0);
}

void grow_temp_list()
{
    rt_string* s = bare_descriptor();
    while (temp_level() <= string_system.temp_string_list.capacity) {
        string_from_bytes("t", 1);
    }
    fail_allocation_after(1);
    string_make_temp(s);
}

void grow_pool_list()
{
    const std::int32_t capacity = string_system.string_pool_list.capacity;
    // Room for every string first, so only the list needs to grow below.
    string_pool_compact((static_cast<std::int64_t>(capacity) + 4) * pool_spare_bytes * 2);
    while (string_system.string_pool_list.count <= capacity) {
        string_new(0, 0);
    }
    // A released descriptor to reuse, so no new block is needed either.
    string_free(bare_descriptor());
    fail_allocation_after(1);
    string_new(0, 0);
}

void grow_lowmem_list()
{
    const std::int32_t capacity = string_system.lowmem_string_list.capacity;
    while (string_system.lowmem_string_list.count <= capacity) {
        string_new_lowmem(0, 1);
    }
    string_free(bare_descriptor());
    fail_allocation_after(1);
    string_new_lowmem(0, 1);
}

void grow_free_descriptors()
{
    std::vector<rt_string*> strings;
    while (static_cast<std::int32_t>(strings.size()) <= string_system.descriptors.free_capacity) {
        strings.push_back(bare_descriptor());
    }
    for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
        string_free(strings[i]);
    }
    fail_allocation_after(1);
    string_free(strings.back());
}

void new_descriptor_block()
{
    while (string_system.descriptors.next_in_block < descriptor_block_size) {
        bare_descriptor();
    }
    fail_allocation_after(1);
    bare_descriptor();
}

void new_variable_block()
{
    reset_variable_pool();
    fail_allocation_after(1);
    variable_alloc(static_cast<std::int32_t>(variable_first_block_bytes));
}

void overfill_lowmem_space()
{
    string_new_lowmem(lowmem_space_top, 1);
}

void lowmem_record_meets_strings()
{
    const std::int32_t limit = string_system.lowmem_string_space.limit;
    // The bytes fit; the 4-byte record below the limit does not.
    string_new_lowmem(limit - lowmem_first_string - 2, 0);
}

void fixed_record_meets_strings()
{
    const std::int32_t limit = string_system.lowmem_string_space.limit;
    string_new_lowmem(limit - lowmem_first_string - 2, 1);
    string_new_fixed(lowmem_space_start() + 100, 1, 0);
}

struct exhausted_case {
    const char* name;
    void (*run)();
    std::int32_t caption_number; // the critical number less 500
};

void PrintTo(const exhausted_case& c, std::ostream* os)
{
    *os << "critical error " << 500 + c.caption_number;
}

class exhausted_memory : public string_system_test, public ::testing::WithParamInterface<exhausted_case> {};

TEST_P(exhausted_memory, ends_the_process_with_out_of_memory)
{
    const exhausted_case c = GetParam();
    const std::string expected = "\\[Critical Error #" + std::to_string(c.caption_number) + "\\] Out of memory";
    EXPECT_EXIT(
        {
            install_scripted_message_boxes();
            c.run();
            std::fprintf(stderr, "the table grew\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), expected);
}

constexpr exhausted_case exhausted_cases[] = {
    {"string_pool_512", grow_string_pool, 12},
    {"temp_list_511", grow_temp_list, 11},
    {"pool_list_510", grow_pool_list, 10},
    {"lowmem_list_509", grow_lowmem_list, 9},
    {"free_descriptors_508", grow_free_descriptors, 8},
    {"descriptor_block_505", new_descriptor_block, 5},
    {"variable_block_504", new_variable_block, 4},
    {"lowmem_full_513", overfill_lowmem_space, 13},
    {"lowmem_record_514", lowmem_record_meets_strings, 14},
    {"fixed_record_515", fixed_record_meets_strings, 15},
};

INSTANTIATE_TEST_SUITE_P(string_memory, exhausted_memory, ::testing::ValuesIn(exhausted_cases),
                         [](const ::testing::TestParamInfo<exhausted_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

// Statements of every kind, with enough strings that the tables grow.
void mixed_workload()
{
    std::vector<rt_string*> variables;
    for (std::int32_t i = 0; i < 120; ++i) {
        rt_string* v = string_new(0, 0);
        const std::string text(static_cast<std::size_t>(i % 40), 'a');
        string_assign(v, string_concat(pool_temporary(text), string_from_cstr("x")));
        variables.push_back(v);
        if (i % 3 == 0) {
            string_new_lowmem(2, 0);
        }
    }
    for (std::size_t i = 0; i < variables.size(); i += 2) {
        string_free(variables[i]);
    }
    // Larger than the whole first pool: it must grow.
    string_new(static_cast<std::int32_t>(string_pool_initial_size), 1);
    temp_cleanup(1, 0);
    variable_alloc(static_cast<std::int32_t>(variable_first_block_bytes));
}

using failing_allocations = string_system_test;

// Fails the first, second, third ... allocation of the workload in turn:
// each failure must end in the critical box, never in a crash.
TEST_F(failing_allocations, every_failure_point_ends_in_the_critical_box)
{
    reset_variable_pool();
    const std::int64_t before = runtime_allocations.count.load();
    mixed_workload();
    const std::int64_t allocations = runtime_allocations.count.load() - before;
    ASSERT_GT(allocations, 0);
    RecordProperty("allocations", static_cast<int>(allocations));
    reset_strings();
    reset_variable_pool();
    for (std::int64_t n = 1; n <= allocations; ++n) {
        EXPECT_EXIT(
            {
                install_scripted_message_boxes();
                fail_allocation_after(n);
                mixed_workload();
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "\\[Critical Error #.+\\] Out of memory")
            << "allocation " << n << " of " << allocations;
    }
}

} // namespace
