// The lock toggles as the thread that owns the window reads them, for the
// other threads. Where the system keeps key states per thread (Windows'
// GetKeyState follows the keyboard messages a thread has taken), only the
// window's thread reads them true; it publishes each reading here, and the
// pacing thread follows the lock keys from what was published.
#pragma once

#include <atomic>
#include <cstdint>

struct lock_publication_record {
    // The lock_* bits last published; -1 before the first. Written by the
    // window's thread (release), read by any thread (acquire).
    std::atomic<std::int64_t> toggles{-1};
};

extern lock_publication_record lock_publication;

void reset_lock_publication();

// Publishes the toggles the window's thread just read; a change from what
// was published wakes whoever follows the lock keys
// (layer_hooks.lock_toggles_changed), the first publication included.
void publish_lock_toggles(std::uint32_t toggles);

// The published toggles; before any were published, read_now()'s answer,
// which the calling thread reads itself.
std::uint32_t published_lock_toggles(std::uint32_t (*read_now)());
