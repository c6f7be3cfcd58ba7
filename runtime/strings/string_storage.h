// Storage steps shared by the string files: the descriptor supply, list
// appends, the temporaries list and conventional-memory records.
//
// Program thread only, like the rest of the string system.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/strings/rt_string.h"

#include <cstdint>

// Reports exhausted memory with critical error n; the process ends there.
[[noreturn]] void string_out_of_memory(std::int32_t n);

// Out of line: a descriptor from a new block when the newest is used up.
rt_string* take_block_descriptor();
// Out of line: the growth steps below (each reports its own critical error).
void grow_free_descriptors();
void compact_and_grow_list(string_list_record& list, std::int32_t error_number);
void grow_temp_list();
void rewrite_lowmem_record(const rt_string* s);

// Descriptors on free_descriptors have their kind fields (in_lowmem, the
// record, is_fixed, is_external, field_link) zero, so that a new pool string
// only sets the fields that it uses. Pool strings never set them; the
// release of every other kind clears them (release_other_kind, take_over).
inline rt_string* take_descriptor_clear_kind()
{
    auto& d = string_system.descriptors;
    if (d.free_count == 0) {
        return take_block_descriptor();
    }
    return d.free_descriptors[--d.free_count];
}

// A zeroed descriptor: from free_descriptors, else the newest block.
inline rt_string* take_descriptor()
{
    rt_string* s = take_descriptor_clear_kind();
    *s = rt_string{};
    return s;
}

// Pushes s, whose kind fields are zero, on free_descriptors (no other
// release work).
inline void release_descriptor(rt_string* s)
{
    auto& d = string_system.descriptors;
    if (d.free_count == d.free_capacity) {
        grow_free_descriptors();
    }
    d.free_descriptors[d.free_count++] = s;
}

// Appends s to list, compacting and growing the list first when it is full
// (error_number when it cannot grow).
inline void list_append(string_list_record& list, rt_string* s, std::int32_t error_number)
{
    if (list.count > list.capacity) {
        compact_and_grow_list(list, error_number);
    }
    s->list_index = list.count;
    list.entries[list.count++] = s;
}

// Pushes s on temp_string_list and marks it temporary.
inline void temp_push(rt_string* s)
{
    auto& t = string_system.temp_string_list;
    if (t.level > t.capacity) {
        grow_temp_list();
    }
    s->temp_index = t.level;
    t.entries[t.level++] = s;
    s->is_temp = 1;
}

// Gives a non-temporary string in lowmem_string_space its record
// (error_number when the records would meet the strings).
void new_lowmem_record(rt_string* s, std::int32_t error_number);

// Rewrites the length and position in s's record, if it has one.
inline void write_lowmem_record(const rt_string* s)
{
    if (s->lowmem_record != nullptr) {
        rewrite_lowmem_record(s);
    }
}

// Takes s off temp_string_list, lowering the level over released slots.
inline void temp_remove(rt_string* s)
{
    auto& t = string_system.temp_string_list;
    // The topmost temporary (the usual case) just lowers the level.
    if (s->temp_index == t.level - 1) {
        --t.level;
    } else {
        t.entries[s->temp_index] = free_marker();
    }
    while (t.entries[t.level - 1] == free_marker()) {
        --t.level;
    }
}

// Frees s's pool entry; releasing the newest strings gives their bytes back.
inline void pool_remove(rt_string* s)
{
    auto& ss = string_system;
    auto& list = ss.string_pool_list;
    auto& pool = ss.string_pool;
    // The newest string (the usual case) just shortens the list; entries
    // past count are never read.
    if (s->list_index == list.count - 1) {
        --list.count;
    } else {
        list.entries[s->list_index] = free_marker();
    }
    while (list.count > 0 && list.entries[list.count - 1] == free_marker()) {
        --list.count;
    }
    if (list.count == 0) {
        pool.used = 0;
        return;
    }
    const rt_string* last = list.entries[list.count - 1];
    const std::int64_t end = (last->data - pool.base) + last->len + pool_spare_bytes;
    pool.used = end < pool.size ? end : pool.size;
}

// Out of line: the release of a conventional, fixed or external string
// after its temp slot: its list entry, its kind fields, its descriptor.
void release_other_kind(rt_string* s);

// A new pool string of len bytes at the free end of the pool, which the
// caller has made sure has room for it and its spare bytes.
inline rt_string* pool_string_at_end(std::int32_t len, std::int32_t temp)
{
    auto& ss = string_system;
    auto& d = ss.descriptors;
    auto& list = ss.string_pool_list;
    auto& t = ss.temp_string_list;
    const bool reused = d.free_count > 0;
    rt_string* s = reused ? d.free_descriptors[d.free_count - 1] : take_block_descriptor();
    if (list.count > list.capacity) {
        compact_and_grow_list(list, critical_pool_list);
    }
    if (temp != 0 && t.level > t.capacity) {
        grow_temp_list();
    }
    // The fields first and the counters after them: a byte store may alias
    // anything, and written in this order the counters can stay in
    // registers from one inline operation to the next. The other fields are
    // already zero (see take_descriptor_clear_kind).
    s->is_temp = static_cast<std::uint8_t>(temp != 0 ? 1 : 0);
    s->data = ss.string_pool.base + ss.string_pool.used;
    s->len = len;
    s->list_index = list.count;
    s->temp_index = temp != 0 ? t.level : 0;
    if (reused) {
        --d.free_count;
    }
    ss.string_pool.used += len + pool_spare_bytes;
    list.entries[list.count++] = s;
    if (temp != 0) {
        t.entries[t.level++] = s;
    }
    return s;
}

// The list of the area that s's bytes live in.
inline string_list_record& area_list(const rt_string* s)
{
    auto& ss = string_system;
    return s->in_lowmem != 0 ? ss.lowmem_string_list : ss.string_pool_list;
}

// A temporary whose bytes are its own, in the pool: operations may change it
// in place instead of making a new temporary.
inline bool is_pool_temporary(const rt_string* s)
{
    return s->is_temp != 0 && s->is_fixed == 0 && s->is_external == 0 && s->in_lowmem == 0;
}

// The assignment of a temporary whose bytes can simply change hands: src
// is a temporary of dst's area that owns its bytes.
inline bool can_take_over(const rt_string* dst, const rt_string* src)
{
    return src->is_temp != 0 && src->is_fixed == 0 && src->is_external == 0 && src->in_lowmem == dst->in_lowmem;
}

// dst takes src's list entry and bytes; src's descriptor is recycled.
inline void take_over(rt_string* dst, rt_string* src)
{
    auto& list = area_list(dst);
    list.entries[dst->list_index] = free_marker();
    list.entries[src->list_index] = dst;
    dst->list_index = src->list_index;
    auto& t = string_system.temp_string_list;
    // The topmost slot lowers the level once, with no scan over released
    // slots below; a slot at or above the level is never read.
    if (src->temp_index == t.level - 1) {
        --t.level;
    } else {
        t.entries[src->temp_index] = free_marker();
    }
    dst->data = src->data;
    dst->len = src->len;
    // A conventional temporary (a variable made temporary keeps its record)
    // gives its descriptor back with the kind fields cleared.
    if (src->in_lowmem != 0) {
        src->in_lowmem = 0;
        src->lowmem_record = nullptr;
        src->lowmem_record_offset = 0;
    }
    release_descriptor(src);
    if (dst->in_lowmem != 0) {
        write_lowmem_record(dst);
    }
}

// memmove that accepts a count of 0 with any pointers.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::int64_t count);

// The inline common cases, now that the steps they use are declared.
#include "runtime/strings/string_fast_paths.h"
