// Lock and modifier key states read from the X server.
#pragma once

#include <cstdint>

// Key state word (key_state_toggled, key_state_down) of a virtual-key code.
// Each calling thread opens its own X connection on first use; without a
// display every key reads as off.
std::uint16_t key_state_x11(std::int32_t virtual_key);

// Caps, Num and Scroll Lock toggles in one request to the X server.
std::uint32_t lock_toggles_x11();
