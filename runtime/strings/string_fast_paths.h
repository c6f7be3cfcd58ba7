// The storage the inline common cases of string_new, string_free and
// string_assign reach, and those cases: a new pool string when the pool has
// room, the release of a pool string, and the take-over of a temporary,
// inline so that a statement's code keeps the string system's counters in
// registers. The other cases, and the storage steps the string files share,
// are out of line (string_storage.h).
//
// Private to rt_string.h, which includes it at its end, after the types it
// uses; it includes no header of the string system. Program thread only.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"

#include <cstdint>

// A pool string reserves this many bytes after its value so it can grow in
// place; compaction leaves a string where it is when its gap is no larger.
constexpr std::int64_t pool_spare_bytes = 32;
// Conventional-memory strings start above the first 256 bytes of the space.
constexpr std::int32_t lowmem_first_string = 256;
// Records are taken downward from the top; start-up keeps the last 8 bytes.
constexpr std::int32_t lowmem_space_top = 65536;
constexpr std::int32_t lowmem_reserved_top_bytes = 8;
constexpr std::int32_t lowmem_record_bytes = 4;

// A list of descriptor pointers: `capacity` + 1 entries, `count` in use.
struct string_list_record {
    rt_string** entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

struct descriptor_block;

struct descriptor_supply_record {
    // Newest block; each block links to the one before it.
    descriptor_block* block = nullptr;
    // Next descriptor of the newest block that was never handed out.
    std::int32_t next_in_block = 0;
    // Released descriptors, reused last in first out.
    rt_string** free_descriptors = nullptr;
    std::int32_t free_count = 0;
    std::int32_t free_capacity = 0;
};

struct string_pool_record {
    std::uint8_t* base = nullptr;
    std::int64_t size = 0;
    // Offset of the first free byte.
    std::int64_t used = 0;
};

struct lowmem_space_record {
    // Offsets from the start of the space: bytes grow up from `used`,
    // records down from `limit`.
    std::int32_t used = lowmem_first_string;
    std::int32_t limit = lowmem_space_top;
};

struct temp_list_record {
    // capacity + 1 slots; slot 0 is never used and holds null.
    rt_string** entries = nullptr;
    // Top index: the next slot to fill. Starts at 1.
    std::int32_t level = 1;
    std::int32_t capacity = 0;
};

struct string_system_record {
    descriptor_supply_record descriptors;
    string_pool_record string_pool;
    // Pool strings in address order.
    string_list_record string_pool_list;
    lowmem_space_record lowmem_string_space;
    // Conventional-memory strings in address order.
    string_list_record lowmem_string_list;
    temp_list_record temp_string_list;
};

// Program thread only (main thread during start-up).
extern string_system_record string_system;

// Entry of a released string in a list (all bits set), until the list is
// compacted.
inline rt_string* free_marker()
{
    return reinterpret_cast<rt_string*>(~std::uintptr_t{0});
}

// Out of line: a descriptor from a new block when the newest is used up.
rt_string* take_block_descriptor();
// Out of line: the growth steps (each reports its own critical error).
void grow_free_descriptors();
void compact_and_grow_list(string_list_record& list, std::int32_t error_number);
void grow_temp_list();
void rewrite_lowmem_record(const rt_string* s);
// Out of line: the release of a conventional, fixed or external string
// after its temp slot: its list entry, its kind fields, its descriptor.
void release_other_kind(rt_string* s);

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

// Out of line: string_new when len is negative or the pool must be
// compacted (and maybe enlarged) first.
rt_string* string_new_after_compaction(std::int32_t len, std::int32_t temp);
// Out of line: every assignment that copies bytes (and the take-over in
// the conventional-memory space).
rt_string* string_assign_copying(rt_string* dst, rt_string* src);

inline rt_string* string_new(std::int32_t len, std::int32_t temp)
{
    const auto& pool = string_system.string_pool;
    if (len < 0 || pool.used + len + pool_spare_bytes > pool.size) {
        return string_new_after_compaction(len, temp);
    }
    return pool_string_at_end(len, temp);
}

inline void string_free(rt_string* s)
{
    if (s == nullptr) {
        return;
    }
    // field_link is always null here: file record fields belong to
    // facilities this program never reaches, so there is nothing to detach.
    if (s->temp_index != 0) {
        temp_remove(s);
    }
    if ((s->is_fixed | s->is_external | s->in_lowmem) != 0) {
        release_other_kind(s);
        return;
    }
    pool_remove(s);
    release_descriptor(s);
}

inline rt_string* string_assign(rt_string* dst, rt_string* src)
{
    // pending_error is written by raise_error on any thread. Only its value
    // matters here (a pending error makes the assignment do nothing), so a
    // relaxed load suffices, and it leaves the compiler free to keep the
    // string counters in registers around it.
    const bool pending = runtime_flags.pending_error.load(std::memory_order_relaxed) != 0;
    if (!pending && dst != src && dst->is_fixed == 0 && dst->is_external == 0 && dst->in_lowmem == 0 &&
        can_take_over(dst, src)) {
        take_over(dst, src);
        return dst;
    }
    return string_assign_copying(dst, src);
}
