#include "runtime/strings/variable_pool.h"

#include "runtime/base/errors.h"
#include "runtime/base/runtime_alloc.h"

#include <cstdlib>

variable_pool_record variable_pool;

namespace {

// Room before a block's storage for the link to the previous block; 16
// keeps the storage as aligned as the allocation itself.
constexpr std::size_t block_link_bytes = 16;

// Makes a block of size bytes the current one and returns its start.
std::uint8_t* start_block(std::int64_t size)
{
    auto& v = variable_pool;
    void* block = runtime_malloc(block_link_bytes + static_cast<std::size_t>(size));
    if (block == nullptr) {
        raise_error(critical_variable_block);
        // raise_error ends the process for every critical number.
        std::abort();
    }
    *static_cast<void**>(block) = v.newest_block;
    v.newest_block = block;
    v.start = static_cast<std::uint8_t*>(block) + block_link_bytes;
    v.block_size = size;
    v.end = v.start + size;
    v.next = v.start;
    return v.start;
}

} // namespace

void variable_pool_init()
{
    start_block(variable_first_block_bytes);
}

std::uint8_t* variable_alloc(std::int32_t size)
{
    auto& v = variable_pool;
    if (size < 0) {
        raise_error(error_illegal_function_call);
        return v.next;
    }
    std::uint8_t* result = v.next;
    if (size < v.end - v.next) {
        v.next += size;
        return result;
    }
    std::uint8_t* start = start_block(size + 2 * v.block_size);
    v.next = start + size;
    return start;
}

void variable_release_to(std::uint8_t* mark)
{
    auto& v = variable_pool;
    const auto at = reinterpret_cast<std::uintptr_t>(mark);
    const bool inside =
        at >= reinterpret_cast<std::uintptr_t>(v.start) && at <= reinterpret_cast<std::uintptr_t>(v.end);
    v.next = inside ? mark : v.start;
}

void reset_variable_pool()
{
    auto& v = variable_pool;
    void* block = v.newest_block;
    while (block != nullptr) {
        void* previous = *static_cast<void**>(block);
        runtime_free(block);
        block = previous;
    }
    v = variable_pool_record{};
    variable_pool_init();
}
