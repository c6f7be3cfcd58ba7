// The counts the allocation-counting preload library keeps in a file that
// the probe maps too: the probe creates the file, names it in
// AGE_ALLOC_COUNTS, and reads the counts before and after a window.
#pragma once

#include <cstdint>

// Threads counted apart; later ones go to the last entry.
constexpr int alloc_count_threads = 48;

struct alloc_thread_counts {
    // The kernel's thread id; 0 for an unused entry.
    std::int32_t tid;
    std::int32_t unused;
    std::uint64_t count;
    std::uint64_t bytes;
};

struct alloc_counts {
    // Written by the library once it has mapped the file.
    std::uint32_t attached;
    // Set by the probe while every allocation's call stack is to be written
    // to the file named in AGE_ALLOC_TRACE.
    std::uint32_t tracing;
    // malloc, calloc, realloc and the aligned ones (operator new is malloc).
    std::uint64_t count;
    std::uint64_t bytes;
    std::uint64_t frees;
    alloc_thread_counts threads[alloc_count_threads];
};
