// Fixed-size records addressed by positive handles; removed handles are
// reused last removed first, and records never move.
//
// Threads: additions and removals may come from the program thread (the
// graphics statements) and the main thread (drawing); they are serialised by
// writer_lock. Lookups take no lock: a handle's table entry is written once,
// before count publishes the handle, and never changes afterwards (a reused
// handle keeps its record), and a grown table leaves the old one in place, so
// a lookup that loaded the old table pointer still reads valid entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// Records start at multiples of this, so they may hold pointers and doubles.
constexpr std::int32_t handle_record_alignment = 8;

struct handle_list {
    std::int32_t record_size = 0;
    // record_size + 4 rounded up to handle_record_alignment: each record is
    // followed by a 32-bit in-use word that holds the record's handle while
    // it is in use and 0 after removal.
    std::int32_t stride = 0;
    std::uint8_t* block = nullptr;
    std::int32_t block_used = 0;
    std::int32_t block_capacity = 0;
    // Every block ever allocated; blocks are never freed or moved.
    std::uint8_t** blocks = nullptr;
    std::int32_t block_count = 0;
    std::int32_t blocks_capacity = 0;
    // The highest handle ever given; handles run from 1 to count. Stored
    // (release) by an adder after the handle's table entry; loaded (acquire)
    // by lookups.
    std::atomic<std::int32_t> count{0};
    // handle -> record address; entry 0 never holds a record. Replaced
    // (release) when grown; earlier tables are kept, see above.
    std::atomic<std::uint8_t**> table{nullptr};
    std::int32_t table_capacity = 0;
    std::uint8_t** retired_tables = nullptr;
    std::int32_t retired_count = 0;
    std::int32_t retired_capacity = 0;
    std::int32_t* free_stack = nullptr;
    std::int32_t free_top = 0;
    std::int32_t free_capacity = 0;
    // Set while table or free_stack is reallocated (kept for the record's
    // readers in other facilities; the writer lock already excludes them).
    std::atomic<std::uint8_t> table_busy{0};
    std::atomic<std::uint8_t> stack_busy{0};
    // Serialises list_add and list_remove.
    std::mutex writer_lock;
};

// An empty list of records of record_size bytes; null when memory runs out.
handle_list* list_new(std::int32_t record_size);
// Handle of a new all-zero record; 0 when memory runs out (after the alert).
std::int32_t list_add(handle_list* list);
// -1 when removed; 0 when out of range or already removed.
std::int32_t list_remove(handle_list* list, std::int32_t handle);
// The record, or null for a handle that is out of range or removed.
void* list_lookup(handle_list* list, std::int32_t handle);
// Frees the list with all its blocks (tests; the runtime keeps its lists
// until the process ends).
void list_free(handle_list* list);
