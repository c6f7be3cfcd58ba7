/*
 * Copies and fills memory that another thread may touch meanwhile, each access being a relaxed
 * atomic one. shared_move picks a direction from how the ranges overlap; the mover then works in
 * 64-bit words where both addresses share an alignment, and in single bytes at the edges or when
 * they don't. Nothing here orders the accesses between threads, so a reader can see a move or fill
 * half done.
 */
#include "runtime/base/shared_memory.h"

#include <cstddef>

namespace {

constexpr std::uintptr_t word_mask = sizeof(std::uint64_t) - 1;

void move_bytes_forward(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        relaxed_store(dst + i, relaxed_load(src + i));
    }
}

void move_bytes_backward(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    for (std::size_t i = n; i-- > 0;) {
        relaxed_store(dst + i, relaxed_load(src + i));
    }
}

// The xor has its low three bits clear only when both addresses lie equally far past an 8-byte
// boundary, so aligning one aligns the other: 0x1003 and 0x200B pass, 0x1003 and 0x2004 do not.
bool same_word_phase(const std::uint8_t* a, const std::uint8_t* b)
{
    return ((reinterpret_cast<std::uintptr_t>(a) ^ reinterpret_cast<std::uintptr_t>(b)) & word_mask) == 0;
}

void move_forward(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    if (!same_word_phase(dst, src)) {
        move_bytes_forward(dst, src, n);
        return;
    }
    // Bytes up to the next boundary of dst: an address ending in 3 gives 5, and the outer mask
    // turns the 8 of an aligned address into 0.
    const std::size_t head = (sizeof(std::uint64_t) - (reinterpret_cast<std::uintptr_t>(dst) & word_mask)) & word_mask;
    const std::size_t lead = head < n ? head : n;
    move_bytes_forward(dst, src, lead);
    dst += lead;
    src += lead;
    n -= lead;
    auto* dst_words = reinterpret_cast<std::uint64_t*>(dst);
    const auto* src_words = reinterpret_cast<const std::uint64_t*>(src);
    const std::size_t words = n / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < words; ++i) {
        relaxed_store(dst_words + i, relaxed_load(src_words + i));
    }
    const std::size_t done = words * sizeof(std::uint64_t);
    move_bytes_forward(dst + done, src + done, n - done);
}

void move_backward(std::uint8_t* dst, const std::uint8_t* src, std::size_t n)
{
    if (!same_word_phase(dst, src)) {
        move_bytes_backward(dst, src, n);
        return;
    }
    const std::size_t tail = reinterpret_cast<std::uintptr_t>(dst + n) & word_mask;
    const std::size_t trail = tail < n ? tail : n;
    move_bytes_backward(dst + n - trail, src + n - trail, trail);
    n -= trail;
    // The end is aligned by now, so the words begin n % 8 bytes in: 21 bytes left give words at
    // offsets 13 and 5, then bytes 4 down to 0.
    auto* dst_words = reinterpret_cast<std::uint64_t*>(dst + n % sizeof(std::uint64_t));
    const auto* src_words = reinterpret_cast<const std::uint64_t*>(src + n % sizeof(std::uint64_t));
    for (std::size_t i = n / sizeof(std::uint64_t); i-- > 0;) {
        relaxed_store(dst_words + i, relaxed_load(src_words + i));
    }
    move_bytes_backward(dst, src, n % sizeof(std::uint64_t));
}

} // namespace

void shared_move(std::uint8_t* dst, const std::uint8_t* src, std::size_t size_bytes)
{
    if (dst == src || size_bytes == 0) {
        return;
    }
    // A dst inside the source range must be filled from the end: with src at 100, dst at 104 and
    // 10 bytes, a forward copy would overwrite byte 104 before reading it.
    if (dst < src || dst >= src + size_bytes) {
        move_forward(dst, src, size_bytes);
    } else {
        move_backward(dst, src, size_bytes);
    }
}

void shared_fill_cells(std::uint8_t* dst, std::uint16_t value, std::size_t count)
{
    auto* cells = reinterpret_cast<std::uint16_t*>(dst);
    for (std::size_t i = 0; i < count; ++i) {
        relaxed_store(cells + i, value);
    }
}

void shared_fill_bytes(std::uint8_t* dst, std::uint8_t byte, std::size_t size_bytes)
{
    for (std::size_t i = 0; i < size_bytes; ++i) {
        relaxed_store(dst + i, byte);
    }
}
