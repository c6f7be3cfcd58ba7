/*
 * Checks the frame slot protocol one call at a time on a single thread, working on the global
 * `frame_producer`. The claim and take tests load a table of slot states and serials, make one
 * call, and compare the resulting slots with the expected ones. The later tests build chains of
 * published frames, each naming the frame it was drawn on, and ask which pixel rows differ between
 * two of them. Because the state is global, the fixture resets it around each test, and the table
 * tests reset it again for each row.
 */
#include "runtime/display/display_reset.h"
#include "runtime/display/frame_producer.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace {

struct slot_setup {
    std::int32_t state;
    std::int64_t serial;
};
using slot_table = std::array<slot_setup, frame_slot_count>;

// Overwrites only state and serial, under the slot lock. The serial counters keep their values, so
// a test that depends on the next serial has to set it separately.
void set_slots(const slot_table& table)
{
    auto& fp = frame_producer;
    std::lock_guard<std::mutex> guard(fp.slot_lock);
    for (std::size_t i = 0; i < table.size(); ++i) {
        fp.slots[i].state = table[i].state;
        fp.slots[i].serial = table[i].serial;
    }
}

// Rows of the claim table have no name, so this text of (state,serial) pairs identifies the
// failing one.
std::string slot_text(const slot_table& table)
{
    std::string text;
    for (const auto& s : table) {
        text += "(" + std::to_string(s.state) + "," + std::to_string(s.serial) + ") ";
    }
    return text;
}

class frame_slots_test : public ::testing::Test {
  protected:
    void SetUp() override { reset_display_layer(); }
    void TearDown() override { reset_frame_producer(); }
};

// One capital letter a state keeps each row of the transition tables on one
// readable line.
// NOLINTBEGIN(readability-identifier-naming)
constexpr std::int32_t F = slot_free;
constexpr std::int32_t W = slot_writing;
constexpr std::int32_t R = slot_ready;
constexpr std::int32_t S = slot_shown;
// NOLINTEND(readability-identifier-naming)

TEST_F(frame_slots_test, a_claim_takes_the_highest_free_slot_else_the_oldest_ready_one)
{
    // With no free slot, age goes by serial and not by position: ready serials 7 and 6 in slots 0
    // and 2 give slot 2. A free slot wins over a ready one even at a lower index, and slots being
    // written or shown are never claimed, hence -1 when nothing else is left.
    struct row {
        slot_table before;
        std::int32_t claimed;
    };
    // clang-format off
    const row rows[] = {
        {{{{F, 0}, {F, 0}, {F, 0}}}, 2},
        {{{{F, 0}, {F, 0}, {R, 1}}}, 1},
        {{{{F, 4}, {S, 5}, {R, 6}}}, 0},
        {{{{R, 7}, {S, 5}, {R, 6}}}, 2},
        {{{{R, 3}, {R, 4}, {S, 2}}}, 0},
        {{{{S, 3}, {R, 9}, {F, 8}}}, 2},
        {{{{S, 3}, {W, 4}, {S, 2}}}, -1},
    };
    // clang-format on
    for (const auto& r : rows) {
        SetUp();
        set_slots(r.before);
        // 10 is above every serial in the table, so a claimed slot that kept its old serial would
        // be noticed.
        frame_producer.next_frame_serial = 10;
        const std::int32_t claimed = claim_frame_slot();
        EXPECT_EQ(claimed, r.claimed) << slot_text(r.before);
        if (claimed >= 0) {
            EXPECT_EQ(frame_producer.slots[claimed].state, slot_writing);
            EXPECT_EQ(frame_producer.slots[claimed].serial, 10);
            EXPECT_EQ(frame_producer.next_frame_serial, 11);
        } else {
            // A failed claim must not use up a serial.
            EXPECT_EQ(frame_producer.next_frame_serial, 10);
        }
    }
}

TEST_F(frame_slots_test, the_display_takes_the_newest_ready_frame_and_frees_the_older_ones)
{
    // `previous` is the slot shown before the call, or -1 if there was none; it equals `shown`
    // when nothing newer was ready. Freed slots keep their serials: from ready 5, shown 4, ready
    // 6, the call shows slot 2 and leaves serials 5 and 4 on the two freed slots.
    struct row {
        const char* name;
        slot_table before;
        std::int32_t shown;
        std::int32_t previous;
        slot_table after;
    };
    const row rows[] = {
        {"nothing yet", {{{F, 0}, {F, 0}, {F, 0}}}, -1, -1, {{{F, 0}, {F, 0}, {F, 0}}}},
        {"first frame", {{{F, 0}, {F, 0}, {R, 1}}}, 2, -1, {{{F, 0}, {F, 0}, {S, 1}}}},
        {"two published between callbacks", {{{F, 0}, {R, 2}, {R, 1}}}, 1, -1, {{{F, 0}, {S, 2}, {F, 1}}}},
        {"newer than the shown one", {{{R, 5}, {S, 4}, {R, 6}}}, 2, 1, {{{F, 5}, {F, 4}, {S, 6}}}},
        {"nothing newer", {{{F, 3}, {S, 4}, {W, 5}}}, 1, 1, {{{F, 3}, {S, 4}, {W, 5}}}},
        {"the writing slot is left alone", {{{R, 5}, {S, 4}, {W, 6}}}, 0, 1, {{{S, 5}, {F, 4}, {W, 6}}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        set_slots(r.before);
        const display_choice choice = take_newest_frame();
        EXPECT_EQ(choice.shown, r.shown);
        EXPECT_EQ(choice.previous, r.previous);
        // Every slot is compared, not just the chosen one, so a change to a slot being written
        // shows up too.
        for (std::int32_t i = 0; i < frame_slot_count; ++i) {
            EXPECT_EQ(frame_producer.slots[i].state, r.after[static_cast<std::size_t>(i)].state) << "slot " << i;
            EXPECT_EQ(frame_producer.slots[i].serial, r.after[static_cast<std::size_t>(i)].serial) << "slot " << i;
        }
    }
}

TEST_F(frame_slots_test, publish_and_release_both_make_the_serial_the_latest)
{
    auto& fp = frame_producer;
    const std::int32_t first = claim_frame_slot();
    publish_frame_slot(first);
    EXPECT_EQ(fp.slots[first].state, slot_ready);
    EXPECT_EQ(fp.latest_frame_serial.load(), 1);
    const std::int32_t second = claim_frame_slot();
    release_frame_slot(second);
    EXPECT_EQ(fp.slots[second].state, slot_free);
    EXPECT_EQ(fp.latest_frame_serial.load(), 2);
    // The released frame has the latest serial, 2, but its slot is free, so the newest frame to
    // show is still the first. The latest serial can therefore run ahead of any ready slot.
    EXPECT_EQ(newest_frame_slot(), first);
}

// Publishes a frame drawn on top of the frame of serial base (0: drawn in
// full) with pixel rows first to first + count - 1 drawn anew; its serial.
std::int64_t publish_drawn(std::int64_t base, std::int32_t first, std::int32_t count)
{
    auto& fp = frame_producer;
    const std::int32_t slot = claim_frame_slot();
    EXPECT_GE(slot, 0);
    // The base and the row range are filled in between claim and publish, while the slot is still
    // in the writing state.
    fp.slots[slot].base_serial = base;
    fp.slots[slot].changed_first_row = first;
    fp.slots[slot].changed_row_count = count;
    publish_frame_slot(slot);
    return fp.slots[slot].serial;
}

// Presentation may skip frames: what it must upload to go from the frame it
// has to a newer one is every row that any frame in between drew.
TEST_F(frame_slots_test, the_rows_changed_over_skipped_frames_are_the_union_of_what_each_drew)
{
    // Nothing is taken for display here, so six frames pass through three slots and the early ones
    // are overwritten. The answers for them must come from a record that outlives the slots.
    const std::int64_t full = publish_drawn(0, 0, 400);
    const std::int64_t low = publish_drawn(full, 100, 16);
    const std::int64_t high = publish_drawn(low, 20, 16);
    const std::int64_t blink = publish_drawn(high, 110, 2);
    const std::int64_t redrawn = publish_drawn(0, 0, 400);
    const std::int64_t after = publish_drawn(redrawn, 300, 16);
    struct row {
        const char* name;
        std::int64_t from;
        std::int64_t to;
        bool known;
        std::int32_t first_row;
        std::int32_t row_count;
    };
    // The union is one contiguous span, including rows between the pieces that no frame drew:
    // 100-115 and 20-35 give 20 to 115, which is 115 - 20 + 1 = 96 rows. A frame with base 0 ends
    // the chain, so no range can be given across it.
    const row rows[] = {
        {"rows 100-115 then 20-35 give 20-115", full, high, true, 20, 96},
        {"one frame, its own rows", full, low, true, 100, 16},
        {"the later frame alone", low, high, true, 20, 16},
        {"a third frame inside the union", full, blink, true, 20, 96},
        {"rows 20-35 then 110-111 give 20-111", low, blink, true, 20, 92},
        {"a frame to itself changes nothing", high, high, true, 0, 0},
        {"nothing uploaded yet", 0, high, false, 0, 0},
        {"a frame drawn in full in between", high, after, false, 0, 0},
        {"a frame drawn in full itself", blink, redrawn, false, 0, 0},
        {"after the frame drawn in full", redrawn, after, true, 300, 16},
        {"a serial never published", 99, high, false, 0, 0},
    };
    for (const auto& r : rows) {
        // No expected value is -1, so a call that reports success without filling in both outputs
        // fails the checks.
        std::int32_t first = -1;
        std::int32_t count = -1;
        ASSERT_EQ(rows_changed_between(r.from, r.to, &first, &count), r.known) << r.name;
        if (r.known) {
            EXPECT_EQ(first, r.first_row) << r.name;
            EXPECT_EQ(count, r.row_count) << r.name;
        }
    }
}

// Only the latest frames are remembered: a chain that reaches further back
// cannot be told, and the frame is uploaded whole.
TEST_F(frame_slots_test, rows_changed_since_a_frame_older_than_the_history_are_unknown)
{
    const std::int64_t first = publish_drawn(0, 0, 400);
    // The loop bound is inclusive, so it publishes one frame more than the history size, each
    // drawing the 16 rows below those of the one before.
    std::int64_t latest = first;
    // One more frame than the history holds after the first.
    for (std::int32_t i = 0; i <= published_history_size; ++i) {
        latest = publish_drawn(latest, 16 * i, 16);
    }
    std::int32_t row = -1;
    std::int32_t count = -1;
    EXPECT_FALSE(rows_changed_between(first, latest, &row, &count));
    // From the second frame every later one is still remembered.
    ASSERT_TRUE(rows_changed_between(first + 1, latest, &row, &count));
    // `first + 1` is the loop's frame 0, which drew rows 0-15. Those rows are already in the
    // starting frame and do not count, so the span starts at row 16 and covers 16 rows for each of
    // the remaining frames.
    EXPECT_EQ(row, 16);
    EXPECT_EQ(count, 16 * published_history_size);
}

} // namespace
