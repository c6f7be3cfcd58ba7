// Fixture and checks shared by the string tests.
#pragma once

#include "runtime/base/runtime_alloc.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/strings_reset.h"
#include "tests/support/scripted_message_boxes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unordered_set>

// A fresh string system, no failing allocation, no pending error, and no box
// that could wait for a person.
class string_system_test : public ::testing::Test {
  protected:
    // The responder goes in before the reset, so that a box raised while the strings are being
    // reset is already answered from the script.
    void SetUp() override
    {
        install_scripted_message_boxes();
        reset_strings_layer();
    }
};

// Copies by length and does not look for a terminator, so zero bytes inside the string survive. A
// length of zero returns before data is touched, so an empty string's data pointer does not matter
// here.
inline std::string text_of(const rt_string* s)
{
    if (s->len == 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<std::size_t>(s->len));
}

// A non-temporary pool string holding text (a variable).
inline rt_string* pool_variable(std::string_view text)
{
    // Starts from an empty string and lets string_assign give it the text, so the variable takes
    // the path of an assignment. pool_temporary writes its bytes by hand instead.
    rt_string* s = string_new(0, 0);
    string_assign(s, string_from_bytes(text.data(), static_cast<std::int32_t>(text.size())));
    return s;
}

// A pool temporary holding text.
inline rt_string* pool_temporary(std::string_view text)
{
    // The length is fixed at creation, and the loop then fills exactly that many bytes in place;
    // the 1 asks for a temporary.
    rt_string* s = string_new(static_cast<std::int32_t>(text.size()), 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        s->data[i] = static_cast<std::uint8_t>(text[i]);
    }
    return s;
}

// Only meaningful for a string whose data lies in the pool, since pointers into different areas
// have no defined distance.
inline std::int64_t pool_offset(const rt_string* s)
{
    return s->data - string_system.string_pool.base;
}

inline std::int64_t lowmem_offset(const rt_string* s)
{
    return s->data - lowmem_space_start();
}

// Puts the low byte first: bytes 34 12 read as 0x1234. Going byte by byte also lets offset be odd.
inline std::uint32_t lowmem_word(std::int64_t offset)
{
    const std::uint8_t* at = lowmem_space_start() + offset;
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}

// One storage list: indexes match, address order, no overlap, inside the
// used part of its area.
inline ::testing::AssertionResult check_list(const string_list_record& list, const std::uint8_t* start,
                                             std::int64_t first, std::int64_t used, bool lowmem)
{
    // The bound treats capacity as the last usable index, not as the number of slots: with
    // capacity 7, a count of 8 passes and 9 fails.
    if (list.count < 0 || list.count > list.capacity + 1) {
        return ::testing::AssertionFailure() << "count " << list.count << " capacity " << list.capacity;
    }
    const std::uint8_t* previous_end = start + first;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const rt_string* s = list.entries[i];
        // A marked slot holds no string. Skipping it leaves previous_end alone, so gaps between
        // the remaining strings are accepted.
        if (s == free_marker()) {
            continue;
        }
        if (s->list_index != i) {
            return ::testing::AssertionFailure() << "entry " << i << " has list_index " << s->list_index;
        }
        if ((s->in_lowmem != 0) != lowmem || s->is_fixed != 0 || s->is_external != 0) {
            return ::testing::AssertionFailure() << "entry " << i << " has the wrong flags";
        }
        // Touching strings are fine. One at offset 10 with length 5 moves previous_end to 15, so
        // the next may start at 15 but not at 14.
        if (s->len < 0 || s->data < previous_end) {
            return ::testing::AssertionFailure() << "entry " << i << " overlaps or is out of address order";
        }
        previous_end = s->data + s->len;
        if (previous_end > start + used) {
            return ::testing::AssertionFailure() << "entry " << i << " ends past the used part";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult check_temp_list()
{
    const auto& t = string_system.temp_string_list;
    // Slot 0 is reserved and stays null, so level is the next slot to fill and an empty list has
    // level 1.
    if (t.level < 1 || t.level > t.capacity + 1 || t.entries[0] != nullptr) {
        return ::testing::AssertionFailure() << "temp level " << t.level << " capacity " << t.capacity;
    }
    for (std::int32_t i = 1; i < t.level; ++i) {
        const rt_string* s = t.entries[i];
        // A slot in use must hold a temporary that points back to it through temp_index; a
        // mismatch would make a release through that index hit another string's slot.
        if (s != free_marker() && (s->temp_index != i || s->is_temp == 0)) {
            return ::testing::AssertionFailure()
                   << "temp slot " << i << " holds a string with temp_index " << s->temp_index;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult check_lowmem_records(const rt_string* s)
{
    if (s->lowmem_record == nullptr) {
        return ::testing::AssertionSuccess();
    }
    // A record is two words, the length and then the offset of the data. The length is compared by
    // its low 16 bits, so 65541 is expected as 5; the offset is compared whole and must fit in 16
    // bits.
    const std::int64_t record = s->lowmem_record - lowmem_space_start();
    if (record != s->lowmem_record_offset || lowmem_word(record) != static_cast<std::uint32_t>(s->len & 0xFFFF) ||
        lowmem_word(record + 2) != static_cast<std::uint32_t>(lowmem_offset(s))) {
        return ::testing::AssertionFailure() << "record at " << record << " does not match its string";
    }
    return ::testing::AssertionSuccess();
}

// The whole string system: both lists, the temporaries list, and no live
// descriptor on the free stack.
inline ::testing::AssertionResult check_string_system(const std::unordered_set<const rt_string*>& live)
{
    // The used sizes are checked before the lists, because check_list takes used as the limit for
    // its entries. The first failure ends the check, with the name of the list added to its
    // message where there are two.
    const auto& ss = string_system;
    const auto& pool = ss.string_pool;
    if (pool.used < 0 || pool.used > pool.size) {
        return ::testing::AssertionFailure() << "pool used " << pool.used << " size " << pool.size;
    }
    if (auto r = check_list(ss.string_pool_list, pool.base, 0, pool.used, false); !r) {
        return r << " (pool list)";
    }
    const auto& space = ss.lowmem_string_space;
    if (space.used < lowmem_first_string || space.used > space.limit) {
        return ::testing::AssertionFailure() << "lowmem used " << space.used << " limit " << space.limit;
    }
    if (auto r = check_list(ss.lowmem_string_list, lowmem_space_start(), lowmem_first_string, space.used, true); !r) {
        return r << " (conventional-memory list)";
    }
    if (auto r = check_temp_list(); !r) {
        return r;
    }
    const auto& d = ss.descriptors;
    // Only the entries below free_count are on the stack. A live descriptor among them could be
    // handed out a second time.
    for (std::int32_t i = 0; i < d.free_count; ++i) {
        if (live.count(d.free_descriptors[i]) != 0) {
            return ::testing::AssertionFailure() << "a live descriptor is on free_descriptors";
        }
    }
    for (const rt_string* s : live) {
        if (auto r = check_lowmem_records(s); !r) {
            return r;
        }
    }
    return ::testing::AssertionSuccess();
}
