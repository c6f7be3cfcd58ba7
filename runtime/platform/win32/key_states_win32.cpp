/*
 * Reads key states with GetKeyState, which answers for the calling thread. lock_toggles_here folds
 * the three lock keys into one bit mask; publish_lock_toggles_here hands that mask to the shared
 * publication, and lock_toggles_win32 reads from there.
 */
#include "runtime/platform/win32/key_states_win32.h"

#include "runtime/platform/lock_publication.h"
#include "runtime/platform/platform.h"

#include <array>
#include <windows.h>

namespace {

struct lock_key {
    int virtual_key;
    std::uint32_t toggle;
};
constexpr std::array<lock_key, 3> lock_keys{{
    {VK_CAPITAL, lock_caps},
    {VK_NUMLOCK, lock_num},
    {VK_SCROLL, lock_scroll},
}};
// key_state_win32 passes codes to Windows untranslated, so the runtime's own codes must equal the
// VK_* values.
static_assert(VK_CAPITAL == vk_caps_lock && VK_NUMLOCK == vk_num_lock && VK_SCROLL == vk_scroll_lock);

std::uint32_t lock_toggles_here()
{
    std::uint32_t toggles = 0;
    for (const auto& key : lock_keys) {
        if ((GetKeyState(key.virtual_key) & key_state_toggled) != 0) {
            toggles |= key.toggle;
        }
    }
    return toggles;
}

} // namespace

std::uint16_t key_state_win32(std::int32_t virtual_key)
{
    const auto state = static_cast<std::uint16_t>(GetKeyState(virtual_key));
    return static_cast<std::uint16_t>(state & (key_state_toggled | key_state_down));
}

std::uint32_t lock_toggles_win32()
{
    return published_lock_toggles(lock_toggles_here);
}

void publish_lock_toggles_here()
{
    publish_lock_toggles(lock_toggles_here());
}
