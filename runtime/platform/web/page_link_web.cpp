/*
 * Carries events from the page to the window's thread through a ring, and requests the other way
 * through shared fields. Each side stores its data first, then changes the other's wake word and
 * notifies it, so a woken thread finds the data in place. The window's thread sleeps in
 * wait_for_window_wake and empties the ring with take_page_event.
 */
#include "runtime/platform/web/page_link_web.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emscripten/threading.h>

page_link_record page_link;

namespace {

// The futex calls take the word's address as a 32-bit integer in memory.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void* word_address(std::atomic<std::uint32_t>& word)
{
    return reinterpret_cast<void*>(&word);
}

} // namespace

void reset_page_link()
{
    auto& l = page_link;
    l.page_wake.store(0);
    l.window_wake.store(0);
    l.events_written.store(0);
    l.events_read.store(0);
    l.full_screen_wanted.store(-1);
    {
        std::lock_guard<std::mutex> guard(l.title_lock);
        l.title[0] = '\0';
    }
    l.title_changed.store(0);
    l.pixel_ratio_thousandths.store(1000);
    l.screen_width.store(0);
    l.screen_height.store(0);
    l.held_modifiers.store(0);
    l.window_event_handler = nullptr;
}

void wake_page()
{
    auto& l = page_link;
    l.page_wake.fetch_add(1, std::memory_order_release);
    // Atomics.notify also ends the page's Atomics.waitAsync.
    emscripten_futex_wake(word_address(l.page_wake), INT32_MAX);
}

bool queue_page_event(const page_event& event)
{
    auto& l = page_link;
    const std::uint32_t written = l.events_written.load(std::memory_order_relaxed);
    // The unsigned difference is the number of waiting events even after the counters wrap:
    // written 2 and read 4294967290 give 8.
    if (written - l.events_read.load(std::memory_order_acquire) >= page_event_capacity) {
        return false;
    }
    // The capacity divides 2^32, so slots stay in sequence over the wrap: 4294967295 uses slot
    // 255, then 0 uses slot 0.
    l.events[written % page_event_capacity] = event;
    l.events_written.store(written + 1, std::memory_order_release);
    wake_window_thread(window_wake_events);
    return true;
}

bool take_page_event(page_event& event)
{
    auto& l = page_link;
    const std::uint32_t read = l.events_read.load(std::memory_order_relaxed);
    if (read == l.events_written.load(std::memory_order_acquire)) {
        return false;
    }
    event = l.events[read % page_event_capacity];
    // Released only after the copy, since the page may refill the slot as soon as it sees this
    // count.
    l.events_read.store(read + 1, std::memory_order_release);
    return true;
}

void wake_window_thread(std::uint32_t reason)
{
    auto& l = page_link;
    l.window_wake.fetch_or(reason, std::memory_order_release);
    emscripten_futex_wake(word_address(l.window_wake), INT32_MAX);
}

std::uint32_t wait_for_window_wake(std::int32_t timeout_ms)
{
    auto& l = page_link;
    std::uint32_t reasons = l.window_wake.exchange(0, std::memory_order_acquire);
    // One wake bit can stand for several events, so the ring is checked too: events left after an
    // earlier wake must not let the thread sleep.
    const bool event_waits =
        l.events_read.load(std::memory_order_relaxed) != l.events_written.load(std::memory_order_acquire);
    if (reasons != 0 || event_waits || timeout_ms == 0) {
        return reasons | (event_waits ? window_wake_events : 0);
    }
    const double limit = timeout_ms < 0 ? INFINITY : static_cast<double>(timeout_ms);
    // The wait returns at once if the word is no longer 0, which covers a reason set since the
    // exchange above.
    emscripten_futex_wait(word_address(l.window_wake), 0, limit);
    return l.window_wake.exchange(0, std::memory_order_acquire);
}

void set_page_title(const char* utf8_title)
{
    auto& l = page_link;
    {
        std::lock_guard<std::mutex> guard(l.title_lock);
        const char* text = utf8_title != nullptr ? utf8_title : "";
        std::size_t length = std::min(std::strlen(text), sizeof l.title - 1);
        // A title cut short ends before a character, not inside one.
        if (length < std::strlen(text)) {
            // Bytes 10xxxxxx continue a character. With 510 letters and then a two-byte character,
            // length goes from 511 to 510, dropping the whole character.
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0U) == 0x80U) {
                --length;
            }
        }
        std::memcpy(l.title, text, length);
        l.title[length] = '\0';
    }
    // Set after the lock is released, so the wake that follows lets a page whose try failed take
    // the title.
    l.title_changed.store(1, std::memory_order_release);
    wake_page();
}
