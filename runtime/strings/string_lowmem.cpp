/*
 * Keeps strings inside emulated conventional memory: string bytes grow upward from the bottom of
 * the space, and fixed-size records grow downward from limit towards them. Both ends are offsets
 * from the start of the space, and they may meet but not cross. A new string is checked for room,
 * compacting when holes might be in the way, then listed, and a variable also gets a record with
 * its length and offset. Compaction moves bytes, so it changes data pointers and records too.
 */
#include "runtime/base/conventional_memory.h"
#include "runtime/base/errors.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/string_storage.h"

namespace {

void store_word(std::uint8_t* at, std::uint32_t value)
{
    // Emulated memory is little-endian.
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    // 0x1234 is stored as 0x34, 0x12; bits above the low 16 are dropped.
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::int64_t offset_in_space(const std::uint8_t* at)
{
    return at - lowmem_space_start();
}

} // namespace

std::uint8_t* lowmem_space_start()
{
    return conventional_address(lowmem_string_space_offset);
}

void lowmem_space_init()
{
    auto& space = string_system.lowmem_string_space;
    space.limit = lowmem_space_top - lowmem_reserved_top_bytes;
    std::uint8_t* top = lowmem_space_start() + space.limit;
    for (std::int32_t i = 0; i < lowmem_reserved_top_bytes; ++i) {
        top[i] = 0;
    }
}

void rewrite_lowmem_record(const rt_string* s)
{
    store_word(s->lowmem_record, static_cast<std::uint32_t>(s->len));
    store_word(s->lowmem_record + 2, static_cast<std::uint32_t>(offset_in_space(s->data)));
}

void new_lowmem_record(rt_string* s, std::int32_t error_number)
{
    auto& space = string_system.lowmem_string_space;
    // Holes below the limit are no reason to fail: close them first.
    if (space.limit - lowmem_record_bytes < space.used) {
        lowmem_space_compact(0);
    }
    if (space.limit - lowmem_record_bytes < space.used) {
        string_out_of_memory(error_number);
    }
    space.limit -= lowmem_record_bytes;
    s->lowmem_record = lowmem_space_start() + space.limit;
    s->lowmem_record_offset = static_cast<std::uint16_t>(space.limit);
    write_lowmem_record(s);
}

void lowmem_space_compact(std::int32_t request)
{
    auto& ss = string_system;
    auto& space = ss.lowmem_string_space;
    const auto& list = ss.lowmem_string_list;
    std::uint8_t* start = lowmem_space_start();
    std::int64_t used = lowmem_first_string;
    for (std::int32_t i = 0; i < list.count; ++i) {
        rt_string* entry = list.entries[i];
        if (entry == free_marker()) {
            continue;
        }
        // The list must be in address order, since each string slides down onto space already
        // passed. With strings of 10 and 5 bytes around a 20-byte hole, the second moves down by
        // 20.
        if (entry->data != start + used) {
            copy_bytes(start + used, entry->data, entry->len);
            entry->data = start + used;
            write_lowmem_record(entry);
        }
        used += entry->len;
    }
    space.used = static_cast<std::int32_t>(used);
    if (used + request > space.limit) {
        string_out_of_memory(critical_lowmem_full);
    }
}

rt_string* string_new_lowmem(std::int32_t len, std::int32_t temp)
{
    if (len < 0) {
        // The error is recorded and the caller still gets a valid empty string.
        raise_error(error_illegal_function_call);
        len = 0;
    }
    auto& ss = string_system;
    auto& space = ss.lowmem_string_space;
    // A variable also needs room for its record: compact when the holes are
    // all that stand in its way, so only a space full of live strings fails.
    const std::int64_t needed = len + (temp == 0 ? lowmem_record_bytes : 0);
    if (space.used + needed > space.limit) {
        lowmem_space_compact(len);
    }
    // Compaction was asked for len bytes only, so the record's share is checked again here; a
    // temporary has no record.
    if (temp == 0 && space.limit - lowmem_record_bytes < static_cast<std::int64_t>(space.used) + len) {
        string_out_of_memory(critical_lowmem_record);
    }
    rt_string* s = take_descriptor();
    s->data = lowmem_space_start() + space.used;
    s->len = len;
    s->in_lowmem = 1;
    space.used += len;
    list_append(ss.lowmem_string_list, s, critical_lowmem_list);
    if (temp != 0) {
        temp_push(s);
    } else {
        // data and len must be set by now, since the record is written from them.
        new_lowmem_record(s, critical_lowmem_record);
    }
    return s;
}
