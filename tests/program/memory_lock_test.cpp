/*
 * Checks the pool that hands out memory lock records: how identifiers are numbered, in what order
 * released records return, and how the free stack and the record blocks grow. Each test takes and
 * releases records through the pool functions, then looks at the records or at the shared pool's
 * counters, which the fixture resets first.
 */
#include "program/memory_lock.h"
#include "program/program_reset.h"
#include "runtime/base/runtime_alloc.h"
#include "tests/support/scripted_message_boxes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class lock_pool : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_program_layer();
    }
    void TearDown() override { reset_runtime_alloc(); }
};

TEST_F(lock_pool, identifiers_start_at_hex_40000000_and_are_never_reused)
{
    memory_lock* first = memory_lock_take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1073741824U);
    memory_lock_release(first);
    // An id of 0 marks a released record; taking it again gives the next number, not the old one.
    EXPECT_EQ(first->id, 0U);
    memory_lock* again = memory_lock_take();
    EXPECT_EQ(again, first) << "the released record is reused first";
    EXPECT_EQ(again->id, 1073741825U);
}

TEST_F(lock_pool, released_records_come_back_last_in_first_out)
{
    memory_lock* a = memory_lock_take();
    memory_lock* b = memory_lock_take();
    memory_lock_release(a);
    memory_lock_release(b);
    EXPECT_EQ(memory_lock_take(), b);
    EXPECT_EQ(memory_lock_take(), a);
}

TEST_F(lock_pool, full_free_stack_doubles_before_the_1001st_release)
{
    std::vector<memory_lock*> taken;
    taken.reserve(1001);
    for (int i = 0; i < 1001; ++i) {
        taken.push_back(memory_lock_take());
    }
    for (int i = 0; i < 1000; ++i) {
        memory_lock_release(taken[static_cast<std::size_t>(i)]);
    }
    // Filling the stack does not grow it; the next release does, from 1000 to 2000 places.
    EXPECT_EQ(memory_lock_pool.free_capacity, 1000);
    memory_lock_release(taken[1000]);
    EXPECT_EQ(memory_lock_pool.free_capacity, 2000);
    EXPECT_EQ(memory_lock_pool.free_count, 1001);
}

TEST_F(lock_pool, a_new_block_follows_a_full_one_and_old_records_stay)
{
    std::vector<memory_lock*> taken;
    taken.reserve(10001);
    for (int i = 0; i < 10001; ++i) {
        taken.push_back(memory_lock_take());
    }
    // A block holds 10000 records, so the 10001st comes from the second block, as its first.
    EXPECT_EQ(memory_lock_pool.block_used, 1);
    // Pointers handed out earlier must stay valid, so growth may add a block but not move the old
    // one.
    taken[0]->kind = memory_lock_kind_scope;
    EXPECT_EQ(taken[0]->id, 1073741824U) << "the first block's records are untouched";
    EXPECT_EQ(taken[10000]->id, 1073741824U + 10000U);
}

TEST_F(lock_pool, heap_block_records_free_their_block)
{
    memory_lock* record = memory_lock_take();
    record->kind = memory_lock_kind_heap_block;
    // The kind makes the record the owner of data, so release frees it.
    record->data = runtime_malloc(64);
    memory_lock_release(record); // the leak checker fails the run otherwise
    EXPECT_EQ(record->data, nullptr);
}

TEST_F(lock_pool, failed_growth_is_a_critical_error)
{
    // The statement runs in a child process, which the error ends with status 0. The 10000 takes
    // use up the first block before allocation is made to fail, so the failure hits the growth.
    EXPECT_EXIT(
        {
            install_scripted_message_boxes();
            for (int i = 0; i < 10000; ++i) {
                memory_lock_take();
            }
            fail_allocation_after(1);
            memory_lock_take();
        },
        ::testing::ExitedWithCode(0), "\\[Critical Error #6\\] Out of memory");
}

} // namespace
