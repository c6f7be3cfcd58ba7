// The common cases of the operations every statement runs, inline so that a
// statement's code keeps the string system's counters in registers: a new
// pool string when the pool has room, the release of a pool string, and the
// take-over of a temporary. The other cases are out of line.
//
// Included at the end of string_storage.h; program thread only.
#pragma once

#include "runtime/base/runtime_flags.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/string_storage.h"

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
