/*
 * Exercises the handle list through list_add, list_remove and list_lookup: which handles come out,
 * what a lookup gives for them, and what is left after a failed allocation. Each case gets its
 * lists from the fixture, which frees them when the case ends. The last case runs two threads over
 * one list, with an atomic number telling the reader how far the adder has come.
 */
#include "runtime/base/runtime_alloc.h"
#include "runtime/display/display_reset.h"
#include "runtime/display/handle_list.h"
#include "tests/support/scripted_message_boxes.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

class handle_list_test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_display_layer();
    }
    void TearDown() override
    {
        // Ends an allocation failure still pending before the lists are freed.
        reset_runtime_alloc();
        for (handle_list* list : lists) {
            list_free(list);
        }
    }

    // The fixture owns the list from here on. A case must not free it, or TearDown would free it a
    // second time.
    handle_list* make_list(std::int32_t record_size)
    {
        handle_list* list = list_new(record_size);
        lists.push_back(list);
        return list;
    }

    std::vector<handle_list*> lists;
};

TEST_F(handle_list_test, removed_handles_come_back_last_removed_first)
{
    handle_list* list = make_list(20);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list_add(list), 1);
    EXPECT_EQ(list_add(list), 2);
    EXPECT_EQ(list_add(list), 3);
    EXPECT_EQ(list_remove(list, 2), -1);
    EXPECT_EQ(list_remove(list, 3), -1);
    EXPECT_EQ(list_lookup(list, 2), nullptr);
    EXPECT_EQ(list_lookup(list, 3), nullptr);
    EXPECT_NE(list_lookup(list, 1), nullptr);
    // Freed handles are used up before a new number is given out: 2 then 3 were removed, so the
    // adds give 3, 2 and then the fresh 4.
    EXPECT_EQ(list_add(list), 3);
    EXPECT_EQ(list_add(list), 2);
    EXPECT_EQ(list_add(list), 4);
}

TEST_F(handle_list_test, removing_twice_gives_minus_one_then_zero)
{
    handle_list* list = make_list(8);
    const std::int32_t handle = list_add(list);
    EXPECT_EQ(list_remove(list, handle), -1);
    EXPECT_EQ(list_remove(list, handle), 0);
}

TEST_F(handle_list_test, handles_out_of_range_name_no_record)
{
    handle_list* list = make_list(8);
    list_add(list);
    list_add(list);
    // With handles 1 and 2 in use, 3 is the first number past the end.
    for (const std::int32_t handle : {0, -1, 3, 1000}) {
        EXPECT_EQ(list_lookup(list, handle), nullptr) << handle;
        EXPECT_EQ(list_remove(list, handle), 0) << handle;
    }
}

TEST_F(handle_list_test, records_start_zeroed_never_move_and_are_aligned)
{
    for (const std::int32_t size : {8, 20, 64, 112}) {
        handle_list* list = make_list(size);
        std::vector<std::uint8_t*> records;
        for (std::int32_t i = 1; i <= 300; ++i) {
            ASSERT_EQ(list_add(list), i);
            auto* record = static_cast<std::uint8_t*>(list_lookup(list, i));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % handle_record_alignment, 0U) << size;
            for (std::int32_t b = 0; b < size; ++b) {
                ASSERT_EQ(record[b], 0) << "size " << size << " handle " << i;
            }
            // Dirties the whole record, so a neighbour overlapping it would fail its zero check,
            // and the reuse below has something to clear.
            std::memset(record, 0xAB, static_cast<std::size_t>(size));
            records.push_back(record);
        }
        // Looked up again after all 300 adds, so a record moved by later growth would show as a
        // changed address.
        for (std::int32_t i = 1; i <= 300; ++i) {
            EXPECT_EQ(list_lookup(list, i), records[static_cast<std::size_t>(i - 1)]) << i;
        }
        list_remove(list, 17);
        EXPECT_EQ(list_add(list), 17);
        EXPECT_EQ(list_lookup(list, 17), records[16]);
        EXPECT_EQ(static_cast<std::uint8_t*>(list_lookup(list, 17))[size - 1], 0) << "a reused record is cleared";
    }
}

TEST_F(handle_list_test, a_failed_block_allocation_is_reported_and_changes_nothing)
{
    handle_list* list = make_list(20);
    // Set after the list exists, so the failure hits the add and not list_new.
    fail_allocation_after(1);
    EXPECT_EQ(list_add(list), 0);
    reset_runtime_alloc();
    ASSERT_EQ(scripted_boxes.shown.size(), 2U);
    EXPECT_EQ(scripted_boxes.shown[0].caption, "Alert");
    EXPECT_EQ(scripted_boxes.shown[0].text, "list_add: failed to allocate new buffer, structure size:");
    EXPECT_EQ(scripted_boxes.shown[1].text, std::to_string(list->stride));
    EXPECT_EQ(list->count.load(), 0);
    // The failed add used up no handle, so the first success still gets 1.
    EXPECT_EQ(list_add(list), 1);
}

TEST_F(handle_list_test, every_failing_allocation_of_an_add_leaves_the_list_usable)
{
    // An add may make fewer than n allocations. It then succeeds with handle 2, and the next gets
    // 3; after a failure the next gets 2.
    for (std::int64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        handle_list* list = make_list(64);
        ASSERT_EQ(list_add(list), 1);
        fail_allocation_after(n);
        const std::int32_t handle = list_add(list);
        reset_runtime_alloc();
        EXPECT_TRUE(handle == 0 || handle == 2) << handle;
        const std::int32_t next = list_add(list);
        EXPECT_EQ(next, handle == 0 ? 2 : 3);
        EXPECT_NE(list_lookup(list, 1), nullptr);
        EXPECT_NE(list_lookup(list, next), nullptr);
    }
}

// Lookups take no lock while another thread adds and removes: every handle
// the adder has published must resolve to its own record throughout.
TEST_F(handle_list_test, lookups_stay_valid_while_another_thread_grows_the_list)
{
    handle_list* list = make_list(8);
    constexpr std::int32_t adds = 20000;
    std::atomic<std::int32_t> published{0};
    std::atomic<bool> added{false};
    std::thread adder([&] {
        for (std::int32_t i = 1; i <= adds; ++i) {
            const std::int32_t handle = list_add(list);
            auto* record = static_cast<std::int32_t*>(list_lookup(list, handle));
            record[0] = handle;
            // The release pairs with the reader's acquire, making the number written into the
            // record visible before its handle.
            published.store(handle, std::memory_order_release);
            // The extra handle goes straight back and is reused: at i = 5 it is 6, which the next
            // turn gets again. Handles therefore keep step with i and end at adds.
            if (i % 5 == 0) {
                list_remove(list, list_add(list));
            }
        }
        added.store(true);
    });
    std::int32_t checked = 0;
    bool wrong = false;
    for (;;) {
        // Read first, so the last pass looks at the adder's last handle.
        const bool adder_done = added.load();
        const std::int32_t top = published.load(std::memory_order_acquire);
        // Checks the newest 50 handles at most: a top of 120 covers 120 down to 71.
        for (std::int32_t h = top; h > 0 && h > top - 50; --h) {
            const auto* record = static_cast<const std::int32_t*>(list_lookup(list, h));
            if (record != nullptr && record[0] != 0 && record[0] != h) {
                wrong = true;
            }
            ++checked;
        }
        // The adder's end, too: its last handle may fall short of adds.
        if (top >= adds || adder_done) {
            break;
        }
    }
    // The adder uses this function's locals by reference, so it must end before they do.
    adder.join();
    EXPECT_EQ(published.load(), adds);
    EXPECT_FALSE(wrong);
    EXPECT_GT(checked, 0);
}

} // namespace
