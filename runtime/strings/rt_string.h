// Runtime strings: descriptors, their storage areas and the temporaries list.
//
// Single-threaded by design: start-up uses it on the main thread before the
// program thread starts; from then on only the program thread touches it.
// There are no locks.
//
// While a run-time error is pending, string_assign and string_mid_statement
// return at once without changing their destination (a temporary source
// stays on the temporaries list for statement cleanup). Every other
// operation still works: creating and releasing strings is bookkeeping that
// the program cannot see, and it keeps the lists consistent for the cleanup
// that follows the failed statement.
//
// Exhausted memory is fatal: raise_error with the table's critical number
// (505 when a new descriptor block cannot be had) ends the process after its
// "Out of memory" box, leaving every table as it was.
#pragma once

#include <cstdint>

struct rt_string {
    // First byte of the value; never terminated.
    std::uint8_t* data = nullptr;
    // Length in bytes; never negative.
    std::int32_t len = 0;
    // The bytes lie in lowmem_string_space.
    std::uint8_t in_lowmem = 0;
    // The string's 4-byte record in lowmem_string_space, or null.
    std::uint8_t* lowmem_record = nullptr;
    // Offset of that record from the start of lowmem_string_space.
    std::uint16_t lowmem_record_offset = 0;
    // Position in the list of its storage area (pool or conventional list).
    std::int32_t list_index = 0;
    // A temporary: released by its consumer or at statement cleanup.
    std::uint8_t is_temp = 0;
    // Position in temp_string_list; 0 means not on the list.
    std::int32_t temp_index = 0;
    // Fixed-length string over storage its owner provides.
    std::uint8_t is_fixed = 0;
    // The bytes are borrowed: read only, never freed, never taken over.
    std::uint8_t is_external = 0;
    // Binding to a file record field; always null in this program.
    void* field_link = nullptr;
};

// Sizes of the first blocks. AGE_TINY_BLOCKS (a test build) shrinks them to a
// few entries and bytes so that growth and compaction run all the time.
#if defined(AGE_TINY_BLOCKS)
constexpr std::int32_t descriptor_block_size = 4;
constexpr std::int32_t free_descriptors_initial_capacity = 4;
constexpr std::int32_t string_list_initial_capacity = 7;
constexpr std::int32_t temp_list_initial_capacity = 3;
constexpr std::int64_t string_pool_initial_size = 64;
#else
// Descriptors are carved from blocks this large; old blocks are never freed.
constexpr std::int32_t descriptor_block_size = 65536;
constexpr std::int32_t free_descriptors_initial_capacity = 65536;
// Lists hold capacity + 1 entries, so 65536 at first.
constexpr std::int32_t string_list_initial_capacity = 65535;
constexpr std::int32_t temp_list_initial_capacity = 65535;
// 1 MB; kept at about twice its live contents by compaction.
constexpr std::int64_t string_pool_initial_size = 1048576;
#endif

// --- used by the statement sequence, output, input and the end statement ---

// New string of len bytes (contents unspecified) in the pool; a temporary
// when temp is non-zero.
inline rt_string* string_new(std::int32_t len, std::int32_t temp);
// Temporary external string over len bytes; nothing is copied.
rt_string* string_from_bytes(const void* bytes, std::int32_t len);
// As string_from_bytes, length up to the terminating zero; null gives "".
rt_string* string_from_cstr(const char* text);
// Gives dst the value of src; consumes src when it is a temporary. A
// temporary pool source hands its bytes over instead of being copied.
inline rt_string* string_assign(rt_string* dst, rt_string* src);
// a followed by b; consumes temporary operands (not when one is empty: then
// the other operand itself is the result).
rt_string* string_concat(rt_string* a, rt_string* b);
// Releases s and its descriptor.
inline void string_free(rt_string* s);
// Releases every temporary above level and returns value.
std::int32_t temp_cleanup(std::int32_t level, std::int32_t value);
// The current temp level (top index of temp_string_list).
std::int32_t temp_level();
// -1 when equal (same length and bytes), else 0. Operands are not consumed.
std::int32_t string_equal(const rt_string* a, const rt_string* b);
std::int32_t string_not_equal(const rt_string* a, const rt_string* b);
// The last n bytes; s itself when n covers it all.
rt_string* string_right(rt_string* s, std::int32_t n);
// n bytes from the 1-based start (the rest when has_n is 0).
rt_string* string_mid(rt_string* s, std::int32_t start, std::int32_t n, std::int32_t has_n);
// New string of len bytes in lowmem_string_space.
rt_string* string_new_lowmem(std::int32_t len, std::int32_t temp);
// Start of lowmem_string_space inside conventional_memory.
std::uint8_t* lowmem_space_start();

// --- provided for other statements; a temporary operand is consumed ---

rt_string* string_left(rt_string* s, std::int32_t n);
// ASCII letters only.
rt_string* string_ucase(rt_string* s);
rt_string* string_lcase(rt_string* s);
// Remove leading or trailing spaces (code 32 only).
rt_string* string_ltrim(rt_string* s);
rt_string* string_rtrim(rt_string* s);
// n spaces; n below 0 counts as 0.
rt_string* string_space(std::int32_t n);
// n copies of the byte code; a code outside 0 to 255 gives "" and error 5.
rt_string* string_fill(std::int32_t n, std::int32_t code);
// One byte; a code outside 0 to 255 gives "" and error 5.
rt_string* string_chr(std::int32_t code);
// Byte at 1-based pos (or the first byte) as 0 to 255; outside the string
// 0 and error 5.
std::int32_t string_code_at(rt_string* s, std::int32_t pos);
std::int32_t string_code(rt_string* s);
std::int32_t string_len(rt_string* s);
// 1-based position of the first find in s at or after start, 0 if none.
std::int32_t string_instr(std::int32_t start, rt_string* s, rt_string* find, std::int32_t has_start);
// Statement form of mid: overwrites bytes of dst in place from start (at
// most n when has_n, never past dst's end); dst's length never changes.
void string_mid_statement(rt_string* dst, std::int32_t start, std::int32_t n, rt_string* src, std::int32_t has_n);
// Fixed-length string over existing storage.
rt_string* string_new_fixed(std::uint8_t* address, std::int32_t len, std::int32_t temp);
// Pushes an existing string on temp_string_list.
rt_string* string_make_temp(rt_string* s);

// --- storage areas ---

// Closes the holes of the pool (moving only strings after a gap of more than
// pool_spare_bytes) and enlarges it when request bytes would leave it more
// than half full.
void string_pool_compact(std::int64_t request);
// Packs the conventional-memory strings back to back; error 513 when request
// bytes still do not fit.
void lowmem_space_compact(std::int32_t request);

// Start-up: sets up lowmem_string_space inside conventional_memory (which
// start-up has just zeroed).
void lowmem_space_init();

// Brings the whole string system back to its first state (the blocks static
// initialisation gives it) with lowmem_string_space zeroed and set up as
// start-up leaves it (tests). Frees every block of the previous state.
void reset_strings();

// The inline common cases of string_new, string_free and string_assign, and
// the storage they reach.
#include "runtime/strings/string_fast_paths.h"
