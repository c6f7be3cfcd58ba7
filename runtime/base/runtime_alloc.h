// The one door through which the runtime takes heap memory.
//
// Tests make the Nth allocation fail to walk every out-of-memory path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct runtime_allocations_record {
    // Allocations left before one fails; negative means none fails. Written
    // by tests before the code under test runs, decremented by every thread
    // that allocates; an atomic so concurrent allocations count once each.
    std::atomic<std::int64_t> failures_in{-1};
    // Allocations made since the last reset (all threads).
    std::atomic<std::int64_t> count{0};
};

extern runtime_allocations_record runtime_allocations;

void reset_runtime_alloc();

// Makes the nth allocation from now fail (n = 1: the very next one).
void fail_allocation_after(std::int64_t n);

void* runtime_malloc(std::size_t size_bytes);
void* runtime_calloc(std::size_t count, std::size_t size_bytes);
void* runtime_realloc(void* block, std::size_t size_bytes);
void runtime_free(void* block);
