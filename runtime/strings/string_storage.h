// Storage steps shared by the string files: the descriptor supply, list
// appends, the temporaries list and conventional-memory records.
//
// Program thread only, like the rest of the string system.
#pragma once

#include "runtime/strings/rt_string.h"

#include <cstdint>

// Reports exhausted memory with critical error n; the process ends there.
[[noreturn]] void string_out_of_memory(std::int32_t n);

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

// A temporary whose bytes are its own, in the pool: operations may change it
// in place instead of making a new temporary.
inline bool is_pool_temporary(const rt_string* s)
{
    return s->is_temp != 0 && s->is_fixed == 0 && s->is_external == 0 && s->in_lowmem == 0;
}

// memmove that accepts a count of 0 with any pointers.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::int64_t count);
