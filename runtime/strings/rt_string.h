// Runtime strings: descriptors, their storage areas and the temporaries list.
//
// Single-threaded by design: start-up uses it on the main thread before the
// program thread starts; from then on only the program thread touches it.
// There are no locks.
#pragma once

#include <cstdint>

struct rt_string {
    // First byte of the value; never terminated.
    std::uint8_t* data;
    // Length in bytes; never negative.
    std::int32_t len;
    // The bytes lie in lowmem_string_space.
    std::uint8_t in_lowmem;
    // The string's 4-byte record in lowmem_string_space, or null.
    std::uint8_t* lowmem_record;
    // Offset of that record from the start of lowmem_string_space.
    std::uint16_t lowmem_record_offset;
    // Position in the list of its storage area (pool or conventional list).
    std::int32_t list_index;
    // A temporary: released by its consumer or at statement cleanup.
    std::uint8_t is_temp;
    // Position in temp_string_list; 0 means not on the list.
    std::int32_t temp_index;
    // Fixed-length string over storage its owner provides.
    std::uint8_t is_fixed;
    // The bytes are borrowed: read only, never freed, never taken over.
    std::uint8_t is_external;
    // Binding to a file record field; always null in this program.
    void* field_link;
};

// --- used by the statement sequence, output, input and the end statement ---

// New string of len bytes (contents unspecified) in the pool; a temporary
// when temp is non-zero.
rt_string* string_new(std::int32_t len, std::int32_t temp);
// Temporary external string over len bytes; nothing is copied.
rt_string* string_from_bytes(const void* bytes, std::int32_t len);
// As string_from_bytes, length up to the terminating zero; null gives "".
rt_string* string_from_cstr(const char* text);
// Gives dst the value of src; consumes src when it is a temporary.
rt_string* string_assign(rt_string* dst, rt_string* src);
// a followed by b; consumes temporary operands (not when one is empty).
rt_string* string_concat(rt_string* a, rt_string* b);
// Releases s and its descriptor.
void string_free(rt_string* s);
// Releases every temporary above level and returns value.
std::int32_t temp_cleanup(std::int32_t level, std::int32_t value);
// The current temp level (top index of temp_string_list).
std::int32_t temp_level();
// -1 when equal (same length and bytes), else 0. Operands are not consumed.
std::int32_t string_equal(const rt_string* a, const rt_string* b);
std::int32_t string_not_equal(const rt_string* a, const rt_string* b);
rt_string* string_right(rt_string* s, std::int32_t n);
rt_string* string_mid(rt_string* s, std::int32_t start, std::int32_t n, std::int32_t has_n);
// New string of len bytes in lowmem_string_space.
rt_string* string_new_lowmem(std::int32_t len, std::int32_t temp);

// --- provided for other statements ---

rt_string* string_left(rt_string* s, std::int32_t n);
rt_string* string_ucase(rt_string* s);
rt_string* string_lcase(rt_string* s);
rt_string* string_ltrim(rt_string* s);
rt_string* string_rtrim(rt_string* s);
rt_string* string_space(std::int32_t n);
rt_string* string_fill(std::int32_t n, std::int32_t code);
rt_string* string_chr(std::int32_t code);
std::int32_t string_code_at(rt_string* s, std::int32_t pos);
std::int32_t string_code(rt_string* s);
std::int32_t string_len(rt_string* s);
std::int32_t string_instr(std::int32_t start, rt_string* s, rt_string* find, std::int32_t has_start);
// Statement form of mid: overwrites bytes of dst in place from start.
void string_mid_statement(rt_string* dst, std::int32_t start, std::int32_t n, rt_string* src,
                          std::int32_t has_n);
// Fixed-length string over existing storage.
rt_string* string_new_fixed(std::uint8_t* address, std::int32_t len, std::int32_t temp);
// Pushes an existing string on temp_string_list.
rt_string* string_make_temp(rt_string* s);

// Start-up: sets up lowmem_string_space inside conventional_memory (which
// start-up has just zeroed).
void lowmem_space_init();

// Brings the whole string system back to its first state (tests).
void reset_strings();
