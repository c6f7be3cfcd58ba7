// Lock and modifier key states. Windows keeps them per thread, as that
// thread has taken its keyboard messages: only the window's thread reads
// them true, and it publishes the lock toggles for the others.
#pragma once

#include <cstdint>

// Key state word (key_state_toggled, key_state_down) of a virtual-key code,
// as the calling thread's key state has it.
std::uint16_t key_state_win32(std::int32_t virtual_key);

// Caps, Num and Scroll Lock as the window's thread last published them.
std::uint32_t lock_toggles_win32();

// Reads the lock toggles on the calling thread, the window's, and
// publishes them (a change wakes whoever follows the lock keys).
void publish_lock_toggles_here();
