/*
 * Passes the toggles between threads through one atomic, where -1 marks nothing published.
 */
#include "runtime/platform/lock_publication.h"

#include "runtime/platform/layer_hooks.h"

lock_publication_record lock_publication;

void reset_lock_publication()
{
    lock_publication.toggles.store(-1);
}

void publish_lock_toggles(std::uint32_t toggles)
{
    auto& l = lock_publication;
    const std::int64_t before = l.toggles.exchange(toggles, std::memory_order_acq_rel);
    // No 32-bit value widens to -1, so a first publication of 0 still calls the hook; a second 0
    // does not.
    if (before != static_cast<std::int64_t>(toggles)) {
        layer_hooks.lock_toggles_changed();
    }
}

std::uint32_t published_lock_toggles(std::uint32_t (*read_now)())
{
    const std::int64_t published = lock_publication.toggles.load(std::memory_order_acquire);
    return published >= 0 ? static_cast<std::uint32_t>(published) : read_now();
}
