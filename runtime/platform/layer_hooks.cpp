/*
 * Holds the one record of hooks and its do-nothing defaults. Callers go through the pointers
 * without a null check, so each field needs a function here.
 */
#include "runtime/platform/layer_hooks.h"

namespace {

void no_lock_listener()
{
}

std::int32_t no_hardware_image(std::int32_t, std::int32_t, const std::uint32_t*)
{
    return 0;
}

void no_hardware_image_free(std::int32_t)
{
}

void no_lock_release(void*)
{
}

void no_key(std::int32_t, std::int32_t)
{
}

std::int32_t no_window_event(std::int32_t, std::int32_t, std::int32_t)
{
    // Zero could be taken for an answer; -1 says the event was not handled.
    return -1;
}

constexpr layer_hooks_record stand_ins{
    .lock_toggles_changed = no_lock_listener,
    .hardware_image_from_pixels = no_hardware_image,
    .queue_hardware_image_free = no_hardware_image_free,
    .release_lock = no_lock_release,
    .key_char = no_key,
    .special_key = no_key,
    .window_event = no_window_event,
};

} // namespace

layer_hooks_record layer_hooks = stand_ins;

void reset_layer_hooks()
{
    layer_hooks = stand_ins;
}
