// Lock and modifier key states read from the X server.
#pragma once

#include <cstdint>

// Key state word (key_state_toggled, key_state_down) of a virtual-key code.
// Each calling thread opens its own X connection on first use; without a
// display every key reads as off.
std::uint16_t key_state_x11(std::int32_t virtual_key);

// Caps, Num and Scroll Lock toggles. Once follow_lock_indicators follows
// them on the window's connection, from what its events left, with no X
// call; until then (or without XKB there) on the calling thread's own
// connection, which asks once and then follows the indicator events itself.
std::uint32_t lock_toggles_x11();

// Xlib's own name for its display record: this header stays free of Xlib's
// macros (None, Bool), which its includers' other headers define otherwise.
typedef struct _XDisplay Display; // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)
// Follows the lock indicators through XKB events on display (freeglut's,
// which the main thread reads anyway): lock_toggles_x11 then answers from
// them with no X call, and layer_hooks.lock_toggles_changed is called on each
// change. Main thread, once.
bool follow_lock_indicators(Display* display);
