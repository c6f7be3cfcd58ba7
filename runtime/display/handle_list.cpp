/*
 * Hands out positive handles for zeroed fixed-size records and finds the records again without a
 * lock. Storage comes in ever larger blocks that stay put, while a table indexed by handle gives
 * each record's address. An add first takes a handle from the free stack; only when that is empty
 * does it extend the block and table and raise count. A remove clears the in-use word and pushes
 * the handle. Both hold writer_lock, and lookups rely on the release stores that publish table,
 * count and in-use word.
 */
#include "runtime/display/handle_list.h"

#include "runtime/base/atomic_view.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/platform/message_box.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

atomic_view<std::int32_t> in_use_word(const handle_list& list, std::uint8_t* record)
{
    return atomic_view<std::int32_t>(*reinterpret_cast<std::int32_t*>(record + list.record_size));
}

// Grows an array of pointers to hold at least needed entries.
bool grow_pointer_array(std::uint8_t*** array, std::int32_t* capacity, std::int32_t needed)
{
    if (needed <= *capacity) {
        return true;
    }
    // Starting from 0, single-entry requests give capacities 4, 12, 28; needed wins only when it
    // exceeds that growth.
    const std::int32_t grown = *capacity * 2 + 4 > needed ? *capacity * 2 + 4 : needed;
    void* moved = runtime_realloc(*array, static_cast<std::size_t>(grown) * sizeof(std::uint8_t*));
    if (moved == nullptr) {
        return false;
    }
    *array = static_cast<std::uint8_t**>(moved);
    *capacity = grown;
    return true;
}

// A new block twice the size of the last one, plus one; its first record
// place is not used.
bool add_block(handle_list& list)
{
    // Successive blocks hold 1, 3 and 7 records, so handles 1, 2 to 4, and 5 to 11 land in the
    // first three.
    const std::int32_t capacity = list.block_capacity * 2 + 1;
    // Zeroed memory is what lets list_add hand out a fresh record without clearing it.
    auto* block = static_cast<std::uint8_t*>(
        runtime_calloc(static_cast<std::size_t>(capacity) + 1, static_cast<std::size_t>(list.stride)));
    if (block == nullptr || !grow_pointer_array(&list.blocks, &list.blocks_capacity, list.block_count + 1)) {
        runtime_free(block);
        alert_box("list_add: failed to allocate new buffer, structure size:");
        alert_number(list.stride);
        return false;
    }
    list.blocks[list.block_count++] = block;
    list.block = block;
    list.block_capacity = capacity;
    list.block_used = 0;
    return true;
}

// Makes room for table[handle]. The old table stays allocated for lookups
// that may still be reading it.
bool grow_table(handle_list& list, std::int32_t handle)
{
    if (handle <= list.table_capacity) {
        return true;
    }
    // Room to retire the old table is secured first, so nothing can fail once the new table is in
    // place.
    if (!grow_pointer_array(&list.retired_tables, &list.retired_capacity, list.retired_count + 1)) {
        return false;
    }
    const std::int32_t capacity = list.table_capacity * 2 + 1;
    auto* grown =
        static_cast<std::uint8_t**>(runtime_calloc(static_cast<std::size_t>(capacity) + 1, sizeof(std::uint8_t*)));
    if (grown == nullptr) {
        return false;
    }
    list.table_busy.store(1);
    std::uint8_t** old = list.table.load(std::memory_order_relaxed);
    if (old != nullptr) {
        // The extra entry is the unused entry 0; with capacity 3, four pointers are copied.
        std::memcpy(grown, old, (static_cast<std::size_t>(list.table_capacity) + 1) * sizeof(std::uint8_t*));
        list.retired_tables[list.retired_count++] = reinterpret_cast<std::uint8_t*>(old);
    }
    list.table.store(grown, std::memory_order_release);
    list.table_capacity = capacity;
    list.table_busy.store(0);
    return true;
}

// Unlike the table, the stack may move and lose its old memory, because lookups never read it.
// Entry 0 stays unused, hence one element more than capacity.
bool grow_free_stack(handle_list& list)
{
    if (list.free_top + 1 <= list.free_capacity) {
        return true;
    }
    const std::int32_t capacity = list.free_capacity * 2 + 1;
    list.stack_busy.store(1);
    void* moved = runtime_realloc(list.free_stack, (static_cast<std::size_t>(capacity) + 1) * sizeof(std::int32_t));
    if (moved != nullptr) {
        list.free_stack = static_cast<std::int32_t*>(moved);
        list.free_capacity = capacity;
    }
    list.stack_busy.store(0);
    return moved != nullptr;
}

// Checks the range only: a removed handle still yields its record, which reuse_handle needs, so
// other callers must test the in-use word themselves.
std::uint8_t* record_of(handle_list& list, std::int32_t handle)
{
    if (handle <= 0 || handle > list.count.load(std::memory_order_acquire)) {
        return nullptr;
    }
    return list.table.load(std::memory_order_acquire)[handle];
}

// Needs writer_lock and a non-empty stack. After removing 3 and then 5, the next add returns 5.
std::int32_t reuse_handle(handle_list& list)
{
    const std::int32_t handle = list.free_stack[list.free_top--];
    std::uint8_t* record = record_of(list, handle);
    std::memset(record, 0, static_cast<std::size_t>(list.record_size));
    // Stored after the clearing, so a lookup that sees the handle here also sees the zeroed
    // record.
    in_use_word(list, record).store(handle, std::memory_order_release);
    return handle;
}

} // namespace

handle_list* list_new(std::int32_t record_size)
{
    if (record_size < 0) {
        return nullptr;
    }
    void* place = runtime_malloc(sizeof(handle_list));
    if (place == nullptr) {
        return nullptr;
    }
    // Constructed in place because the mutex and atomics need their constructors; list_free runs
    // the destructor by hand to match.
    auto* list = new (place) handle_list;
    list->record_size = record_size;
    const std::int32_t unaligned = record_size + 4;
    // A record_size of 64 gives 68, rounded up to 72; 60 gives exactly 64.
    list->stride = (unaligned + handle_record_alignment - 1) / handle_record_alignment * handle_record_alignment;
    return list;
}

std::int32_t list_add(handle_list* list)
{
    if (list == nullptr) {
        return 0;
    }
    auto& l = *list;
    std::lock_guard<std::mutex> guard(l.writer_lock);
    if (l.free_top > 0) {
        return reuse_handle(l);
    }
    if (l.block_used + 1 > l.block_capacity && !add_block(l)) {
        return 0;
    }
    const std::int32_t handle = l.count.load(std::memory_order_relaxed) + 1;
    // On failure block_used and count are unchanged, so a block just added serves the next call.
    if (!grow_table(l, handle)) {
        return 0;
    }
    ++l.block_used;
    std::uint8_t* record = l.block + static_cast<std::size_t>(l.block_used) * static_cast<std::size_t>(l.stride);
    in_use_word(l, record).store(handle, std::memory_order_relaxed);
    l.table.load(std::memory_order_relaxed)[handle] = record;
    // This release store publishes the relaxed stores above, so it must come last.
    l.count.store(handle, std::memory_order_release);
    return handle;
}

std::int32_t list_remove(handle_list* list, std::int32_t handle)
{
    if (list == nullptr) {
        return 0;
    }
    auto& l = *list;
    std::lock_guard<std::mutex> guard(l.writer_lock);
    std::uint8_t* record = record_of(l, handle);
    // The zero word stops a second removal from pushing the same handle twice, which would give
    // two owners one record.
    if (record == nullptr || in_use_word(l, record).load(std::memory_order_relaxed) == 0) {
        return 0;
    }
    in_use_word(l, record).store(0, std::memory_order_release);
    // Without room on the stack the handle is simply never reused.
    if (grow_free_stack(l)) {
        l.free_stack[++l.free_top] = handle;
    }
    return -1;
}

void* list_lookup(handle_list* list, std::int32_t handle)
{
    if (list == nullptr) {
        return nullptr;
    }
    std::uint8_t* record = record_of(*list, handle);
    if (record == nullptr || in_use_word(*list, record).load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    return record;
}

// Takes no lock, so no other thread may still be using the list or its records.
void list_free(handle_list* list)
{
    if (list == nullptr) {
        return;
    }
    auto& l = *list;
    for (std::int32_t i = 0; i < l.block_count; ++i) {
        runtime_free(l.blocks[i]);
    }
    for (std::int32_t i = 0; i < l.retired_count; ++i) {
        runtime_free(l.retired_tables[i]);
    }
    runtime_free(l.blocks);
    runtime_free(l.retired_tables);
    runtime_free(l.table.load());
    runtime_free(l.free_stack);
    l.~handle_list();
    runtime_free(list);
}
