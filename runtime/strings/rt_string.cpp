/*
 * Keeps the bookkeeping behind the runtime's strings, with its shared state in string_system.
 * Descriptors sit in chained blocks that stay where they are, while the bytes lie in one pool that
 * can move, in the lowmem space, or in memory the caller supplies. When the pool runs short,
 * string_new_after_compaction has string_pool_compact slide the live strings together and, if
 * needed, enlarge the pool; string_pool_list tells which data pointers to correct. Walks over the
 * lists skip free_marker, which stands for a released string. Temporaries gather in
 * temp_string_list until temp_cleanup unwinds it to a given level.
 */
#include "runtime/strings/rt_string.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/strings/string_storage.h"

#include <cstdlib>
#include <cstring>

// Blocks are chained rather than reallocated because callers hold pointers to the descriptors
// inside them.
struct descriptor_block {
    descriptor_block* previous;
    rt_string descriptors[descriptor_block_size];
};

namespace {

// What an external string with no bytes points at, so data is never null.
constexpr std::uint8_t no_bytes[1] = {0};

descriptor_block* new_descriptor_block(descriptor_block* previous)
{
    auto* block = static_cast<descriptor_block*>(runtime_calloc(1, sizeof(descriptor_block)));
    if (block == nullptr) {
        string_out_of_memory(critical_descriptor_block);
    }
    block->previous = previous;
    return block;
}

// Callers use the result unchecked: string_out_of_memory does not return.
template <typename item> item* allocate_array(std::int64_t count, std::int32_t error_number)
{
    void* block = runtime_calloc(static_cast<std::size_t>(count), sizeof(item));
    if (block == nullptr) {
        string_out_of_memory(error_number);
    }
    return static_cast<item*>(block);
}

// Doubles an array of pointers holding capacity (+ extra) entries; the
// array is left as it was when that fails.
rt_string** grow_pointer_array(rt_string** entries, std::int32_t& capacity, std::int32_t extra,
                               std::int32_t error_number)
{
    const std::int64_t doubled = static_cast<std::int64_t>(capacity) * 2;
    if (doubled + extra > INT32_MAX) {
        string_out_of_memory(error_number);
    }
    const auto bytes = static_cast<std::size_t>(doubled + extra) * sizeof(rt_string*);
    void* moved = runtime_realloc(entries, bytes);
    if (moved == nullptr) {
        string_out_of_memory(error_number);
    }
    // The extra slot stays out of the capacity: 1000 with extra 1 becomes 2001 slots and a
    // capacity of 2000.
    capacity = static_cast<std::int32_t>(doubled);
    return static_cast<rt_string**>(moved);
}

string_list_record first_list(std::int32_t error_number)
{
    string_list_record list;
    list.capacity = string_list_initial_capacity;
    list.entries = allocate_array<rt_string*>(list.capacity + 1, error_number);
    return list;
}

// The blocks static initialisation gives the string system.
string_system_record first_string_system()
{
    string_system_record ss;
    ss.descriptors.block = new_descriptor_block(nullptr);
    ss.descriptors.free_capacity = free_descriptors_initial_capacity;
    ss.descriptors.free_descriptors =
        allocate_array<rt_string*>(ss.descriptors.free_capacity, critical_free_descriptors);
    ss.string_pool.size = string_pool_initial_size;
    ss.string_pool.base = allocate_array<std::uint8_t>(ss.string_pool.size, critical_string_pool);
    ss.string_pool_list = first_list(critical_pool_list);
    ss.lowmem_string_list = first_list(critical_lowmem_list);
    ss.temp_string_list.capacity = temp_list_initial_capacity;
    ss.temp_string_list.entries = allocate_array<rt_string*>(temp_list_initial_capacity + 1, critical_temp_list);
    return ss;
}

void free_string_system(string_system_record& ss)
{
    descriptor_block* block = ss.descriptors.block;
    while (block != nullptr) {
        descriptor_block* previous = block->previous;
        runtime_free(block);
        block = previous;
    }
    runtime_free(ss.descriptors.free_descriptors);
    runtime_free(ss.string_pool.base);
    runtime_free(ss.string_pool_list.entries);
    runtime_free(ss.lowmem_string_list.entries);
    runtime_free(ss.temp_string_list.entries);
    ss = string_system_record{};
}

// Moves the pool to a block of new_size bytes and follows it with every
// live string.
void enlarge_pool(std::int64_t new_size)
{
    auto& ss = string_system;
    auto& pool = ss.string_pool;
    // Kept as a number, since the old pointer may not be used once the block has been reallocated.
    const auto old_base = reinterpret_cast<std::uintptr_t>(pool.base);
    void* moved = runtime_realloc(pool.base, static_cast<std::size_t>(new_size));
    if (moved == nullptr) {
        string_out_of_memory(critical_string_pool);
    }
    pool.base = static_cast<std::uint8_t*>(moved);
    pool.size = new_size;
    if (reinterpret_cast<std::uintptr_t>(moved) == old_base) {
        return;
    }
    const auto& list = ss.string_pool_list;
    for (std::int32_t i = 0; i < list.count; ++i) {
        rt_string* entry = list.entries[i];
        if (entry != free_marker()) {
            // The offset carries over: a string 120 bytes into the old pool lies 120 bytes into
            // the new one.
            entry->data = pool.base + (reinterpret_cast<std::uintptr_t>(entry->data) - old_base);
        }
    }
}

std::int32_t checked_length(std::int32_t len)
{
    if (len < 0) {
        raise_error(error_illegal_function_call);
        return 0;
    }
    return len;
}

} // namespace

// Filled by a function call during static initialisation, whose order across source files is not
// fixed; static objects elsewhere must not count on it being ready.
string_system_record string_system = first_string_system();

// Not for pool strings: list_index is taken as a slot of lowmem_string_list unless the string is
// fixed or external. The flags are cleared before the descriptor goes back, so its next user does
// not inherit them.
void release_other_kind(rt_string* s)
{
    if (s->is_fixed == 0 && s->is_external == 0) {
        auto& list = string_system.lowmem_string_list;
        list.entries[s->list_index] = free_marker();
        // Lowered once only; the space itself is reclaimed by compaction.
        if (s->list_index == list.count - 1) {
            --list.count;
        }
    }
    s->in_lowmem = 0;
    s->lowmem_record = nullptr;
    s->lowmem_record_offset = 0;
    s->is_fixed = 0;
    s->is_external = 0;
    s->field_link = nullptr;
    release_descriptor(s);
}

// Every rt_string pointer obtained earlier is dead after this, because the descriptor blocks
// themselves are freed.
void reset_strings()
{
    free_string_system(string_system);
    string_system = first_string_system();
    std::memset(lowmem_space_start(), 0, lowmem_space_top);
    lowmem_space_init();
}

void string_out_of_memory(std::int32_t n)
{
    raise_error(n);
    // raise_error ends the process for every critical number.
    std::abort();
}

// memmove is required: compaction slides a string down by less than its own length at times, so
// the ranges can overlap.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::int64_t count)
{
    if (count > 0 && to != from) {
        std::memmove(to, from, static_cast<std::size_t>(count));
    }
}

rt_string* take_block_descriptor()
{
    auto& d = string_system.descriptors;
    if (d.next_in_block == descriptor_block_size) {
        d.block = new_descriptor_block(d.block);
        d.next_in_block = 0;
    }
    return &d.block->descriptors[d.next_in_block++];
}

void grow_free_descriptors()
{
    auto& d = string_system.descriptors;
    d.free_descriptors = grow_pointer_array(d.free_descriptors, d.free_capacity, 0, critical_free_descriptors);
}

// Removes the released entries of a full list, keeping order; doubles the
// list when that frees less than half of it.
void compact_and_grow_list(string_list_record& list, std::int32_t error_number)
{
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < list.count; ++i) {
        rt_string* entry = list.entries[i];
        if (entry != free_marker()) {
            // The index must follow the entry, because release_other_kind finds the slot through
            // it.
            entry->list_index = live;
            list.entries[live++] = entry;
        }
    }
    list.count = live;
    // With a capacity of 1000, 499 live entries keep the list as it is and 500 double it, so a
    // nearly full list is not compacted again and again.
    if (live < list.capacity / 2) {
        return;
    }
    list.entries = grow_pointer_array(list.entries, list.capacity, 1, error_number);
}

// Released slots are not squeezed out here: the levels given to temp_cleanup are positions in this
// list, so entries must keep their places.
void grow_temp_list()
{
    auto& t = string_system.temp_string_list;
    t.entries = grow_pointer_array(t.entries, t.capacity, 1, critical_temp_list);
}

void string_pool_compact(std::int64_t request)
{
    auto& ss = string_system;
    auto& pool = ss.string_pool;
    const auto& list = ss.string_pool_list;
    if (list.count > 0) {
        std::uint8_t* dest = pool.base;
        // List order has to be address order, or moving one string down could overwrite another
        // not yet moved. Gaps of up to pool_spare_bytes are left alone to save copying.
        for (std::int32_t i = 0; i < list.count; ++i) {
            rt_string* entry = list.entries[i];
            if (entry == free_marker()) {
                continue;
            }
            if (entry->data - dest > pool_spare_bytes) {
                copy_bytes(dest, entry->data, entry->len);
                entry->data = dest;
            }
            dest = entry->data + entry->len;
        }
        pool.used = dest - pool.base;
    }
    // Enlarges unless the pool would stay roughly half empty. With size 1000, 500 used and a
    // request of 50, the sum passes 1000 and the new size is 2050.
    if (request + 2 * pool.used + pool_spare_bytes < pool.size) {
        return;
    }
    enlarge_pool(request + 2 * pool.size);
}

// May move the bytes of any pool string, so a data pointer saved before the call must be read
// again from its descriptor.
rt_string* string_new_after_compaction(std::int32_t len, std::int32_t temp)
{
    len = checked_length(len);
    const std::int64_t reserved = len + pool_spare_bytes;
    if (string_system.string_pool.used + reserved > string_system.string_pool.size) {
        string_pool_compact(reserved);
    }
    return pool_string_at_end(len, temp);
}

// The bytes are not copied, so they must outlive the string. Null goes with a length of 0, since
// no_bytes has a single byte.
rt_string* string_from_bytes(const void* bytes, std::int32_t len)
{
    len = checked_length(len);
    rt_string* s = take_descriptor();
    // External bytes are only ever read.
    s->data = const_cast<std::uint8_t*>(bytes != nullptr ? static_cast<const std::uint8_t*>(bytes) : no_bytes);
    s->len = len;
    s->is_external = 1;
    temp_push(s);
    return s;
}

rt_string* string_from_cstr(const char* text)
{
    if (text == nullptr) {
        return string_from_bytes(nullptr, 0);
    }
    const std::size_t length = std::strlen(text);
    if (length > INT32_MAX) {
        string_out_of_memory(critical_string_pool);
    }
    return string_from_bytes(text, static_cast<std::int32_t>(length));
}

// Releases from the top down: going from level 6 to 3 frees slots 5, 4 and 3. A level at or above
// the current one frees nothing. The value is passed through unchanged, so the call can wrap an
// expression that used temporaries.
std::int32_t temp_cleanup(std::int32_t level, std::int32_t value)
{
    auto& t = string_system.temp_string_list;
    // Slot 0 is never released.
    if (level < 1) {
        level = 1;
    }
    while (t.level > level) {
        --t.level;
        rt_string* s = t.entries[t.level];
        if (s != free_marker()) {
            string_free(s);
        }
    }
    return value;
}

std::int32_t temp_level()
{
    return string_system.temp_string_list.level;
}

rt_string* string_make_temp(rt_string* s)
{
    // A second entry for the same string would have temp_cleanup release it twice.
    if (s->is_temp == 0) {
        temp_push(s);
    }
    return s;
}

rt_string* string_new_fixed(std::uint8_t* address, std::int32_t len, std::int32_t temp)
{
    len = checked_length(len);
    const std::uint8_t* space = lowmem_space_start();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const auto first = reinterpret_cast<std::uintptr_t>(space);
    const bool in_space = at >= first && at < first + lowmem_space_top;
    rt_string* s = take_descriptor();
    s->data = address;
    s->len = len;
    s->is_fixed = 1;
    s->in_lowmem = in_space ? 1 : 0;
    // A temporary gets no lowmem record, even when its address lies inside the space.
    if (temp != 0) {
        temp_push(s);
    } else if (in_space) {
        new_lowmem_record(s, critical_fixed_record);
    }
    return s;
}
