// Storage steps shared by the string files: the descriptor supply, list
// appends, the temporaries list and conventional-memory records.
//
// Program thread only, like the rest of the string system.
#pragma once

#include "runtime/strings/rt_string.h"

#include <cstdint>

// Reports exhausted memory with critical error n; the process ends there.
[[noreturn]] void string_out_of_memory(std::int32_t n);

// A zeroed descriptor: from free_descriptors, else the newest block.
rt_string* take_descriptor();
// Pushes s on free_descriptors (no other release work).
void release_descriptor(rt_string* s);

// Appends s to list, compacting and growing the list first when it is full
// (error_number when it cannot grow).
void list_append(string_list_record& list, rt_string* s, std::int32_t error_number);

// Pushes s on temp_string_list and marks it temporary.
void temp_push(rt_string* s);

// Gives a non-temporary string in lowmem_string_space its record
// (error_number when the records would meet the strings).
void new_lowmem_record(rt_string* s, std::int32_t error_number);
// Rewrites the length and position in s's record, if it has one.
void write_lowmem_record(const rt_string* s);

// The list of the area that s's bytes live in.
string_list_record& area_list(const rt_string* s);

// A temporary whose bytes are its own, in the pool: operations may change it
// in place instead of making a new temporary.
inline bool is_pool_temporary(const rt_string* s)
{
    return s->is_temp != 0 && s->is_fixed == 0 && s->is_external == 0 && s->in_lowmem == 0;
}

// memmove that accepts a count of 0 with any pointers.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::int64_t count);
