/*
 * Wraps the C allocation functions so that calls are counted and a chosen one can be made to fail.
 * Each allocating function asks this_allocation_fails first; runtime_free is not counted.
 */
#include "runtime/base/runtime_alloc.h"

#include "runtime/base/record_reset.h"

#include <cstdlib>

runtime_allocations_record runtime_allocations;

namespace {

bool this_allocation_fails()
{
    auto& a = runtime_allocations;
    a.count.fetch_add(1, std::memory_order_relaxed);
    std::int64_t left = a.failures_in.load(std::memory_order_relaxed);
    // With failures_in at 3, two calls pass, the third fails and the count rests at 0. A lost
    // exchange reloads left, so two threads never use up the same step.
    while (left > 0) {
        if (a.failures_in.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            return left == 1;
        }
    }
    return false;
}

} // namespace

void reset_runtime_alloc()
{
    reinitialise(runtime_allocations);
}

void fail_allocation_after(std::int64_t n)
{
    runtime_allocations.failures_in.store(n);
}

void* runtime_malloc(std::size_t size_bytes)
{
    if (this_allocation_fails()) {
        return nullptr;
    }
    // Size zero becomes one byte, so null always means failure.
    return std::malloc(size_bytes == 0 ? 1 : size_bytes);
}

void* runtime_calloc(std::size_t count, std::size_t size_bytes)
{
    if (this_allocation_fails()) {
        return nullptr;
    }
    return std::calloc(count == 0 ? 1 : count, size_bytes == 0 ? 1 : size_bytes);
}

void* runtime_realloc(void* block, std::size_t size_bytes)
{
    if (this_allocation_fails()) {
        // The old block stays valid, as after a real realloc failure.
        return nullptr;
    }
    return std::realloc(block, size_bytes == 0 ? 1 : size_bytes);
}

void runtime_free(void* block)
{
    std::free(block);
}
