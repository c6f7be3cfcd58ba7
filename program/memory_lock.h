// Pooled lock records with 64-bit identifiers that are never reused.
//
// Used on the main thread during start-up and afterwards only on the program
// thread; no lock.
#pragma once

#include <cstdint>

struct memory_lock {
    // Handed out when the record is taken; 0 after release.
    std::uint64_t id;
    // 1: owns the heap block in data; 3: scope record of a routine; other
    // kinds belong to images and other facilities.
    std::int32_t kind;
    void* data;
};

constexpr std::int32_t memory_lock_kind_heap_block = 1;
constexpr std::int32_t memory_lock_kind_scope = 3;

struct memory_lock_pool_record {
    // The newest block; full blocks stay allocated (their records are in
    // use) and listed in blocks.
    memory_lock* block = nullptr;
    memory_lock** blocks = nullptr;
    std::int32_t block_count = 0;
    std::int32_t block_capacity = 10000;
    std::int32_t block_used = 0;
    memory_lock** free_stack = nullptr;
    std::int32_t free_capacity = 1000;
    std::int32_t free_count = 0;
    // Increased before each use: the first identifier is 0x40000000.
    std::uint64_t next_id = 0x3FFFFFFF;
};

extern memory_lock_pool_record memory_lock_pool;

// Static initialisation: a block of 10000 records and a free stack of 1000.
void memory_lock_static_init();
// Back to the static-initialisation state (tests).
void reset_memory_lock_pool();

// A record with a fresh id; null only when memory runs out.
memory_lock* memory_lock_take();
void memory_lock_release(memory_lock* record);
// memory_lock_release for image records, which hold the lock untyped.
void memory_lock_release_untyped(void* record);
