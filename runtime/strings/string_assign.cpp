#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/string_storage.h"

#include <cstring>

namespace {

// The storage area a variable string lives in, seen the same way for the
// pool and the conventional-memory space.
struct area_view {
    string_list_record& list;
    std::uint8_t* start;
    // Offset where the area ends for strings (string_pool.size, or
    // lowmem_string_space.limit).
    std::int64_t end;
    std::int32_t list_error;
};

area_view area_of(const rt_string* s)
{
    auto& ss = string_system;
    if (s->in_lowmem != 0) {
        return {ss.lowmem_string_list, lowmem_space_start(), ss.lowmem_string_space.limit, critical_lowmem_list};
    }
    return {ss.string_pool_list, ss.string_pool.base, ss.string_pool.size, critical_pool_list};
}

std::int64_t area_used(const rt_string* s)
{
    const auto& ss = string_system;
    return s->in_lowmem != 0 ? ss.lowmem_string_space.used : ss.string_pool.used;
}

void set_area_used(const rt_string* s, std::int64_t used)
{
    auto& ss = string_system;
    if (s->in_lowmem != 0) {
        ss.lowmem_string_space.used = static_cast<std::int32_t>(used);
    } else {
        ss.string_pool.used = used;
    }
}

void assign_fixed(rt_string* dst, const rt_string* src)
{
    const std::int32_t n = src->len < dst->len ? src->len : dst->len;
    copy_bytes(dst->data, src->data, n);
    if (n < dst->len) {
        std::memset(dst->data + n, ' ', static_cast<std::size_t>(dst->len - n));
    }
}

// dst moves to the free end of its area with src's bytes.
void relocate(rt_string* dst, const rt_string* src)
{
    area_list(dst).entries[dst->list_index] = free_marker();
    const std::int64_t limit = area_of(dst).end;
    if (area_used(dst) + src->len > limit) {
        if (dst->in_lowmem != 0) {
            lowmem_space_compact(src->len);
        } else {
            string_pool_compact(src->len);
        }
    }
    const area_view area = area_of(dst);
    list_append(area.list, dst, area.list_error);
    const std::int64_t used = area_used(dst);
    dst->data = area.start + used;
    dst->len = src->len;
    set_area_used(dst, used + src->len);
    // Compaction may have moved src's bytes, so src->data is read only now.
    copy_bytes(dst->data, src->data, src->len);
}

// Copies src's bytes over dst where dst stands; when dst is the last string
// of its area, the area's used part then ends right after it.
void grow_in_place(rt_string* dst, const rt_string* src, bool last)
{
    copy_bytes(dst->data, src->data, src->len);
    dst->len = src->len;
    if (last) {
        set_area_used(dst, (dst->data - area_of(dst).start) + dst->len);
    }
}

bool fits_before_end(const rt_string* dst, std::int32_t len)
{
    const area_view area = area_of(dst);
    return (dst->data - area.start) + len <= area.end;
}

// dst must grow to src->len bytes: in place when nothing lives in the way.
void assign_longer(rt_string* dst, const rt_string* src)
{
    auto& list = area_list(dst);
    for (std::int32_t i = dst->list_index + 1; i < list.count; ++i) {
        const rt_string* next = list.entries[i];
        if (next == free_marker() || (src->is_temp != 0 && next == src)) {
            continue;
        }
        if (dst->data + src->len > next->data) {
            relocate(dst, src);
        } else {
            grow_in_place(dst, src, false);
        }
        return;
    }
    // Everything after dst is released (or is the temporary src): dst
    // becomes the last string.
    list.count = dst->list_index + 1;
    if (fits_before_end(dst, src->len)) {
        grow_in_place(dst, src, true);
    } else {
        relocate(dst, src);
    }
}

} // namespace

rt_string* string_assign_copying(rt_string* dst, rt_string* src)
{
    if (error_pending() || dst == src) {
        return dst;
    }
    if (dst->is_external != 0) {
        // Borrowed bytes are never written.
        raise_error(error_illegal_function_call);
        return dst;
    }
    if (dst->is_fixed != 0) {
        assign_fixed(dst, src);
    } else if (can_take_over(dst, src)) {
        take_over(dst, src);
        return dst;
    } else if (src->len <= dst->len) {
        copy_bytes(dst->data, src->data, src->len);
        dst->len = src->len;
    } else {
        assign_longer(dst, src);
    }
    if (src->is_temp != 0) {
        string_free(src);
    }
    write_lowmem_record(dst);
    return dst;
}

rt_string* string_concat(rt_string* a, rt_string* b)
{
    if (b->len == 0) {
        return a;
    }
    if (a->len == 0) {
        return b;
    }
    const std::int64_t total = static_cast<std::int64_t>(a->len) + b->len;
    if (total > INT32_MAX) {
        string_out_of_memory(critical_string_pool);
    }
    rt_string* r = string_new(static_cast<std::int32_t>(total), 1);
    // Read the operands' bytes only now: making r may have compacted the pool.
    copy_bytes(r->data, a->data, a->len);
    copy_bytes(r->data + a->len, b->data, b->len);
    if (a->is_temp != 0) {
        string_free(a);
    }
    if (b != a && b->is_temp != 0) {
        string_free(b);
    }
    return r;
}
