/*
 * Hands out small lock records from large blocks and recycles released ones. Taking prefers the
 * free stack, then the unused tail of the newest block, and only then allocates another block.
 * Records never move, because growth reallocates just the lists of pointers, so callers can hold
 * plain pointers. The pool must be initialised before the first take.
 */
#include "program/memory_lock.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"

#include <cstddef>

memory_lock_pool_record memory_lock_pool;

namespace {

// A zeroed block of capacity records, listed in blocks; null when memory
// runs out.
memory_lock* new_block(std::int32_t capacity)
{
    auto& p = memory_lock_pool;
    // The list grows before the block exists, so a new block always has a slot; if the block then
    // fails, block_count is unchanged.
    void* grown = runtime_realloc(p.blocks, static_cast<std::size_t>(p.block_count + 1) * sizeof(memory_lock*));
    if (grown == nullptr) {
        return nullptr;
    }
    p.blocks = static_cast<memory_lock**>(grown);
    auto* block = static_cast<memory_lock*>(runtime_calloc(static_cast<std::size_t>(capacity), sizeof(memory_lock)));
    if (block != nullptr) {
        p.blocks[p.block_count++] = block;
    }
    return block;
}

} // namespace

void memory_lock_static_init()
{
    auto& p = memory_lock_pool;
    // Overwrites the pointers without freeing them, so a used pool goes through
    // reset_memory_lock_pool, which invalidates every record handed out.
    p = memory_lock_pool_record{};
    p.block = new_block(p.block_capacity);
    p.free_stack =
        static_cast<memory_lock**>(runtime_calloc(static_cast<std::size_t>(p.free_capacity), sizeof(memory_lock*)));
    if (p.block == nullptr || p.free_stack == nullptr) {
        raise_error(critical_lock_pool);
    }
}

void reset_memory_lock_pool()
{
    auto& p = memory_lock_pool;
    for (std::int32_t i = 0; i < p.block_count; ++i) {
        runtime_free(p.blocks[i]);
    }
    runtime_free(p.blocks);
    runtime_free(p.free_stack);
    memory_lock_static_init();
}

memory_lock* memory_lock_take()
{
    auto& p = memory_lock_pool;
    memory_lock* record = nullptr;
    if (p.free_count > 0) {
        // Last released, first reused; kind and data keep their old values, so the taker must set
        // them.
        record = p.free_stack[--p.free_count];
    } else {
        if (p.block_used == p.block_capacity) {
            // The old block stays: its records are still in use.
            memory_lock* block = new_block(p.block_capacity);
            if (block == nullptr) {
                raise_error(critical_lock_pool);
                return nullptr;
            }
            p.block = block;
            p.block_used = 0;
        }
        record = &p.block[p.block_used++];
    }
    record->id = ++p.next_id;
    return record;
}

void memory_lock_release(memory_lock* record)
{
    auto& p = memory_lock_pool;
    record->id = 0;
    // Only this kind owns its data; for others the pointer is left untouched.
    if (record->kind == memory_lock_kind_heap_block) {
        runtime_free(record->data);
        record->data = nullptr;
    }
    // Doubles when full: with 1000 records parked, the next release grows the stack to 2000.
    if (p.free_count == p.free_capacity) {
        const std::int32_t capacity = p.free_capacity * 2;
        void* grown = runtime_realloc(p.free_stack, static_cast<std::size_t>(capacity) * sizeof(memory_lock*));
        if (grown == nullptr) {
            raise_error(critical_lock_pool);
            return;
        }
        p.free_stack = static_cast<memory_lock**>(grown);
        p.free_capacity = capacity;
    }
    p.free_stack[p.free_count++] = record;
}

void memory_lock_release_untyped(void* record)
{
    memory_lock_release(static_cast<memory_lock*>(record));
}
