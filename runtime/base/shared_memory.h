// Memory that one thread writes while another reads it without a lock.
//
// The program thread writes the cells and cursor of the visible page while the
// frame producer on the pacing thread reads them; a frame may show a page in
// mid-update and the next frame shows the finished state. Those accesses are
// relaxed atomic operations (plain moves on x86), so the overlap is defined
// behaviour and race detectors see it as intended.
#pragma once

#include "runtime/base/atomic_view.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Relaxed atomic access to plain memory; at must be aligned to its type.
template <typename value_type> value_type relaxed_load(const value_type* at)
{
    return atomic_view<value_type>(*const_cast<value_type*>(at)).load(std::memory_order_relaxed);
}

template <typename value_type> void relaxed_store(value_type* at, value_type value)
{
    atomic_view<value_type>(*at).store(value, std::memory_order_relaxed);
}

// A plain field that another thread may read while its owner writes it.
// Trivially copyable and of the size of value_type, so records holding it
// keep their layout and can still be zeroed and copied as a whole.
template <typename value_type> struct shared_field {
    static_assert(std::is_trivially_copyable_v<value_type> && sizeof(value_type) <= 8);
    value_type raw;

    value_type load() const { return relaxed_load(&raw); }
    void store(value_type value) { relaxed_store(&raw, value); }

    operator value_type() const { return load(); }
    shared_field& operator=(value_type value)
    {
        store(value);
        return *this;
    }
    shared_field& operator+=(value_type step)
    {
        store(static_cast<value_type>(load() + step));
        return *this;
    }
    shared_field& operator-=(value_type step)
    {
        store(static_cast<value_type>(load() - step));
        return *this;
    }
};
static_assert(sizeof(shared_field<std::int16_t>) == 2);
static_assert(std::is_trivially_copyable_v<shared_field<std::int16_t>>);

inline std::uint8_t shared_load_u8(const std::uint8_t* at)
{
    return relaxed_load(at);
}

inline void shared_store_u8(std::uint8_t* at, std::uint8_t value)
{
    relaxed_store(at, value);
}

// Stores one 16-bit text cell (character, then attribute) at a 2-aligned address.
inline void shared_store_cell(std::uint8_t* at, std::uint8_t character, std::uint8_t attribute)
{
    const auto value = static_cast<std::uint16_t>(character | attribute << 8);
    std::uint16_t* word = reinterpret_cast<std::uint16_t*>(at);
    relaxed_store(word, value);
}

// Copies size_bytes from src to dst; either side may be read or written by
// another thread meanwhile. The ranges may overlap.
void shared_move(std::uint8_t* dst, const std::uint8_t* src, std::size_t size_bytes);

// Fills count 16-bit cells starting at a 2-aligned dst with value.
void shared_fill_cells(std::uint8_t* dst, std::uint16_t value, std::size_t count);

// Fills size_bytes at dst with byte.
void shared_fill_bytes(std::uint8_t* dst, std::uint8_t byte, std::size_t size_bytes);
