// What the page's script and the runtime share: the words each side wakes
// the other with, the page's events on their way to the window's thread,
// and the requests the window's thread makes of the page (full screen, a
// title).
//
// Threads: the page's script runs on the browser's main thread, which must
// never block; the runtime's threads are pthreads in workers. The window's
// thread is the one that runs start-up and then the window's event loop
// (the program's main, moved off the browser's thread).
#pragma once

#include "runtime/platform/platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// What the page tells the window's thread, in the order it happened.
enum class page_event_kind : std::int32_t {
    // a: the character, b: 1 down, 0 up (freeglut's keyboard callbacks).
    character = 1,
    // a: freeglut's special-key number, b: 1 down, 0 up.
    special_key = 2,
    // a, b, c: a window_event_* for the runtime's hook.
    window_event = 3,
    // a: the lock toggles (lock_* bits) as the page's key events give them.
    locks = 4,
    // a x b: the window's new size in pixels (full screen, or back from it).
    resize = 5,
};

struct page_event {
    page_event_kind kind;
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
};

// Events the page may have queued before the window's thread takes them:
// far more keys than anyone types between two rounds of the event loop.
constexpr std::uint32_t page_event_capacity = 256;

// Why the window's thread was woken.
constexpr std::uint32_t window_wake_events = 1U << 0;
constexpr std::uint32_t window_wake_frame = 1U << 1;

// The title's room, in UTF-8 bytes with the terminator.
constexpr std::int32_t page_title_bytes = 512;

// Bits of the modifier keys held, as the page's key events last gave them.
constexpr std::uint32_t held_left_shift = 1U << 0;
constexpr std::uint32_t held_right_shift = 1U << 1;
constexpr std::uint32_t held_left_control = 1U << 2;
constexpr std::uint32_t held_right_control = 1U << 3;
constexpr std::uint32_t held_left_alt = 1U << 4;
constexpr std::uint32_t held_right_alt = 1U << 5;
constexpr std::uint32_t held_scroll_lock = 1U << 6;

struct page_link_record {
    // Bumped after every request to the page (a frame to show, a title,
    // full screen, a box); the page's script awaits a change with
    // Atomics.waitAsync. Written by any runtime thread, read by the page.
    std::atomic<std::uint32_t> page_wake{0};
    // window_wake_* bits: set by the page (events) and the pacing thread
    // (a published frame), taken by the window's thread as it wakes.
    std::atomic<std::uint32_t> window_wake{0};

    // The event ring: one writer (the page's thread) and one reader (the
    // window's thread). Each counter only grows; an entry is complete
    // before the written count passes it (release, acquire).
    page_event events[page_event_capacity] = {};
    std::atomic<std::uint32_t> events_written{0};
    std::atomic<std::uint32_t> events_read{0};

    // Full screen asked of the page: -1 nothing, 0 leave, 1 enter. Written
    // by the window's thread, taken by the page.
    std::atomic<std::int32_t> full_screen_wanted{-1};

    // The title for the page's tab, UTF-8. Written by the window's thread
    // under the lock; the page takes it with a try of the lock (it must not
    // wait), and a taken lock leaves title_changed set for the next round.
    std::mutex title_lock;
    char title[page_title_bytes] = {};
    std::atomic<std::int32_t> title_changed{0};

    // The page's devicePixelRatio in thousandths and its screen in device
    // pixels, given before the program starts; read at window creation.
    std::atomic<std::int32_t> pixel_ratio_thousandths{1000};
    std::atomic<std::int32_t> screen_width{0};
    std::atomic<std::int32_t> screen_height{0};

    // held_* bits of the modifier keys as the page's thread last saw them,
    // for start-up's sampling. (The lock toggles go to lock_publication.)
    std::atomic<std::uint32_t> held_modifiers{0};

    // The runtime's handler of window events (the close request, Pause and
    // Break, the keypad's decimal key, full screen ended). Window's thread.
    window_event_function window_event_handler = nullptr;
};

extern page_link_record page_link;

// Back to the start values (tests).
void reset_page_link();

// Bumps page_wake and wakes the page's script (any runtime thread).
void wake_page();

// Page's thread: queues an event for the window's thread and wakes it;
// false when the ring is full (the event is dropped).
bool queue_page_event(const page_event& event);
// Window's thread: the oldest queued event; false when there is none.
bool take_page_event(page_event& event);

// Sets reason (window_wake_*) and wakes the window's thread.
void wake_window_thread(std::uint32_t reason);
// Window's thread: sleeps until woken or timeout_ms pass (-1: no limit),
// unless a reason is already set or an event waits; returns the reasons
// taken (0 when the time ran out).
std::uint32_t wait_for_window_wake(std::int32_t timeout_ms);

// Window's thread: stores text as the title and asks the page to show it.
void set_page_title(const char* utf8_title);
