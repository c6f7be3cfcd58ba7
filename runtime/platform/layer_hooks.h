// The calls a lower layer makes into a higher one, as one record of function
// pointers. Each starts as a harmless stand-in, so that every layer works,
// and is tested, without the layers above it; start-up fills the record
// (install_layer_hooks) before any thread but the main one runs, and tests
// put their own in place.
#pragma once

#include "runtime/platform/platform.h"

#include <cstdint>

struct layer_hooks_record {
    // Platform to core: the lock indicators changed (called inside the
    // window system's event reading on the main thread, where nothing but a
    // wake-up may happen); the core wakes the thread that follows the lock
    // keys.
    void (*lock_toggles_changed)();
    // Screen to display: a hardware image holding a copy of width x height
    // 32-bit pixels (copy_image's mode 33); its store handle, 0 when none
    // could be made. The stand-in makes none.
    std::int32_t (*hardware_image_from_pixels)(std::int32_t width, std::int32_t height, const std::uint32_t* pixels);
    // Screen to display: frees hardware image k of the store (free_image of
    // its handle), carried out on the main thread.
    void (*queue_hardware_image_free)(std::int32_t k);
    // Screen to program: releases the memory-block lock of a freed image.
    void (*release_lock)(void* lock_record);
    // Display to input: the window's character and special-key callbacks,
    // a special key as its runtime key code.
    void (*key_char)(std::int32_t character, std::int32_t down);
    void (*special_key)(std::int32_t code, std::int32_t down);
    // Display to input: an event the window system took out of the
    // window's stream (window_event_*); -1 when nothing handles it.
    window_event_function window_event;
};

extern layer_hooks_record layer_hooks;

// Every hook back to its stand-in.
void reset_layer_hooks();
