// Fixed-size records addressed by positive handles; removed handles are
// reused last removed first, and records never move.
#pragma once

#include <atomic>
#include <cstdint>

struct handle_list {
    std::int32_t record_size = 0;
    // record_size + 4: each record is followed by a 32-bit in-use word that
    // holds the record's handle while it is in use and 0 after removal.
    std::int32_t stride = 0;
    std::uint8_t* block = nullptr;
    std::int32_t block_used = 0;
    std::int32_t block_capacity = 0;
    std::uint8_t** blocks = nullptr;
    std::int32_t block_count = 0;
    // The highest handle ever given; handles run from 1 to count.
    std::int32_t count = 0;
    std::uint8_t** table = nullptr;
    std::int32_t table_capacity = 0;
    std::int32_t* free_stack = nullptr;
    std::int32_t free_top = 0;
    std::int32_t free_capacity = 0;
    // Set while table or free_stack is reallocated; lookups and removals
    // (table) and additions (free_stack) on other threads yield meanwhile.
    std::atomic<std::uint8_t> table_busy{0};
    std::atomic<std::uint8_t> stack_busy{0};
};

handle_list* list_new(std::int32_t record_size);
// Handle of a new all-zero record; 0 when memory runs out.
std::int32_t list_add(handle_list* list);
// -1 when removed; 0 when out of range or already removed.
std::int32_t list_remove(handle_list* list, std::int32_t handle);
// The record, or null for a handle that is out of range or removed.
void* list_lookup(handle_list* list, std::int32_t handle);
