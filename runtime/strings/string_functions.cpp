/*
 * Cuts, trims, recases, fills, searches and compares runtime strings, and overwrites bytes inside
 * one. The cutting functions reduce their arguments to an offset and a count, then share one step
 * that shrinks a pool temporary in place or copies into a new temporary. When the cut would cover
 * the whole operand they return the operand itself, so a result can be the caller's variable and
 * not a temporary. Making a string may compact the pool and move bytes, so data pointers are read
 * after it, and a temporary is released only once its bytes have been read.
 */
#include "runtime/base/errors.h"
#include "runtime/base/runtime_flags.h"
#include "runtime/strings/rt_string.h"
#include "runtime/strings/string_storage.h"

#include <cstring>

namespace {

constexpr std::uint8_t space_code = 32;

void release_if_temp(rt_string* s)
{
    if (s->is_temp != 0) {
        string_free(s);
    }
}

// The count bytes of s from offset on: s itself, changed in place, when it
// is a pool temporary; otherwise a new temporary (s is then consumed).
rt_string* extract(rt_string* s, std::int32_t offset, std::int32_t count)
{
    if (is_pool_temporary(s)) {
        // Needs offset + count within the old length: the value then stays inside its old bytes,
        // so the pool list keeps its address order.
        s->data += offset;
        s->len = count;
        return s;
    }
    rt_string* r = string_new(count, 1);
    // Making r may have moved s's bytes.
    copy_bytes(r->data, s->data + offset, count);
    release_if_temp(s);
    return r;
}

std::int32_t clamp_count(std::int32_t n, std::int32_t len)
{
    return n < 0 ? 0 : (n > len ? len : n);
}

void change_case(std::uint8_t* bytes, std::int32_t len, bool upper)
{
    for (std::int32_t i = 0; i < len; ++i) {
        const std::uint8_t c = bytes[i];
        // ASCII cases differ only in bit 0x20: 'a' (0x61) becomes 'A' (0x41). Bytes outside the
        // tested range stay as they are.
        if (upper && c >= 'a' && c <= 'z') {
            bytes[i] = static_cast<std::uint8_t>(c & ~0x20U);
        } else if (!upper && c >= 'A' && c <= 'Z') {
            bytes[i] = static_cast<std::uint8_t>(c | 0x20U);
        }
    }
}

rt_string* case_changed(rt_string* s, bool upper)
{
    if (is_pool_temporary(s)) {
        change_case(s->data, s->len, upper);
        return s;
    }
    // A variable or a string outside the pool is copied first, so its own bytes keep their case.
    rt_string* r = string_new(s->len, 1);
    copy_bytes(r->data, s->data, s->len);
    change_case(r->data, r->len, upper);
    release_if_temp(s);
    return r;
}

rt_string* filled(std::int32_t n, std::uint8_t byte)
{
    rt_string* r = string_new(n < 0 ? 0 : n, 1);
    if (r->len > 0) {
        std::memset(r->data, byte, static_cast<std::size_t>(r->len));
    }
    return r;
}

bool is_byte_code(std::int32_t code)
{
    return code >= 0 && code <= 255;
}

std::int32_t find_at_or_after(const rt_string* s, const rt_string* find, std::int32_t start)
{
    // Tested before the empty find, so an empty find past the end gives 0: with length 3, start 3
    // gives 3 but start 4 gives 0.
    if (start > s->len) {
        return 0;
    }
    if (find->len == 0) {
        return start;
    }
    // Last 0-based offset where find still fits: lengths 5 and 2 give 3. It is negative when find
    // is longer than s, and the loop then never runs.
    const std::int64_t last = static_cast<std::int64_t>(s->len) - find->len;
    for (std::int64_t at = start - 1; at <= last; ++at) {
        if (s->data[at] == find->data[0] &&
            std::memcmp(s->data + at, find->data, static_cast<std::size_t>(find->len)) == 0) {
            return static_cast<std::int32_t>(at + 1);
        }
    }
    return 0;
}

} // namespace

std::int32_t string_equal(const rt_string* a, const rt_string* b)
{
    if (a->len != b->len) {
        return 0;
    }
    // Empty strings are equal without a look at data, which may be null.
    if (a->len == 0) {
        return -1;
    }
    return std::memcmp(a->data, b->data, static_cast<std::size_t>(a->len)) == 0 ? -1 : 0;
}

std::int32_t string_not_equal(const rt_string* a, const rt_string* b)
{
    return string_equal(a, b) == 0 ? -1 : 0;
}

rt_string* string_left(rt_string* s, std::int32_t n)
{
    n = clamp_count(n, s->len);
    if (n == s->len) {
        return s;
    }
    return extract(s, 0, n);
}

rt_string* string_right(rt_string* s, std::int32_t n)
{
    n = clamp_count(n, s->len);
    if (n == s->len) {
        return s;
    }
    return extract(s, s->len - n, n);
}

rt_string* string_mid(rt_string* s, std::int32_t start, std::int32_t n, std::int32_t has_n)
{
    // Worked in 64 bits because start + n can pass the 32-bit range, as with start 2 and n
    // 2147483647.
    std::int64_t first = start;
    std::int64_t count = n;
    if (has_n != 0) {
        if (first <= 0) {
            // Positions before the first byte use up part of n: start -1 with n 5 covers -1 to 3,
            // so count becomes 3 from position 1.
            count += first - 1;
            first = 1;
        }
        if (count <= 0 || first > s->len) {
            // An empty result is put at position 1, which keeps the offset passed on at 0 however
            // far out start was.
            first = 1;
            count = 0;
        } else if (first + count > s->len) {
            count = s->len - first + 1;
        }
    } else {
        if (first <= 0) {
            first = 1;
        }
        count = s->len - first + 1;
        if (count <= 0) {
            first = 1;
            count = 0;
        }
    }
    if (first == 1 && count == s->len) {
        return s;
    }
    return extract(s, static_cast<std::int32_t>(first - 1), static_cast<std::int32_t>(count));
}

rt_string* string_ltrim(rt_string* s)
{
    std::int32_t skip = 0;
    while (skip < s->len && s->data[skip] == space_code) {
        ++skip;
    }
    if (skip == 0) {
        return s;
    }
    // A string of spaces alone gives skip equal to the length, hence an empty result.
    return extract(s, skip, s->len - skip);
}

rt_string* string_rtrim(rt_string* s)
{
    std::int32_t keep = s->len;
    while (keep > 0 && s->data[keep - 1] == space_code) {
        --keep;
    }
    if (keep == s->len) {
        return s;
    }
    return extract(s, 0, keep);
}

rt_string* string_ucase(rt_string* s)
{
    return case_changed(s, true);
}

rt_string* string_lcase(rt_string* s)
{
    return case_changed(s, false);
}

rt_string* string_space(std::int32_t n)
{
    return filled(n, space_code);
}

rt_string* string_fill(std::int32_t n, std::int32_t code)
{
    if (!is_byte_code(code)) {
        raise_error(error_illegal_function_call);
        return string_new(0, 1);
    }
    return filled(n, static_cast<std::uint8_t>(code));
}

rt_string* string_chr(std::int32_t code)
{
    if (!is_byte_code(code)) {
        raise_error(error_illegal_function_call);
        return string_new(0, 1);
    }
    return filled(1, static_cast<std::uint8_t>(code));
}

std::int32_t string_code_at(rt_string* s, std::int32_t pos)
{
    std::int32_t code = 0;
    if (pos >= 1 && pos <= s->len) {
        code = s->data[pos - 1];
    } else {
        raise_error(error_illegal_function_call);
    }
    release_if_temp(s);
    return code;
}

// An empty string has no position 1, so it takes the error path and gives 0.
std::int32_t string_code(rt_string* s)
{
    return string_code_at(s, 1);
}

std::int32_t string_len(rt_string* s)
{
    const std::int32_t len = s->len;
    release_if_temp(s);
    return len;
}

std::int32_t string_instr(std::int32_t start, rt_string* s, rt_string* find, std::int32_t has_start)
{
    std::int32_t position = 0;
    if (has_start == 0) {
        start = 1;
    }
    if (start < 1) {
        raise_error(error_illegal_function_call);
    } else {
        position = find_at_or_after(s, find, start);
    }
    release_if_temp(s);
    // The same temporary may be passed as both operands; a second release would put its descriptor
    // on the free list twice.
    if (find != s) {
        release_if_temp(find);
    }
    return position;
}

void string_mid_statement(rt_string* dst, std::int32_t start, std::int32_t n, rt_string* src, std::int32_t has_n)
{
    if (error_pending()) {
        return;
    }
    if (dst->is_external != 0 || start < 1 || start > dst->len || (has_n != 0 && n < 0)) {
        raise_error(error_illegal_function_call);
        // src is not consumed here; a temporary stays on its list until statement cleanup.
        return;
    }
    // The room from start to the end of dst, cut down by src's length and then by n: length 10 and
    // start 8 leave 3 bytes. Bytes of dst beyond count keep their values.
    std::int64_t count = dst->len - (start - 1);
    if (src->len < count) {
        count = src->len;
    }
    if (has_n != 0 && n < count) {
        count = n;
    }
    copy_bytes(dst->data + (start - 1), src->data, count);
    if (src != dst) {
        release_if_temp(src);
    }
}
