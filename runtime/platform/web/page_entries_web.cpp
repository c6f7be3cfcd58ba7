// The calls the page's script makes (page.js), on the browser's own thread:
// none of them waits. Keys, sizes and the display's facts go to the window's
// thread as queued events; the page takes what the runtime asked of it (a
// title, full screen, a box, the rows of the picture) when its wake word
// changes.
#include "runtime/platform/platform.h"
#include "runtime/platform/web/key_translation_web.h"
#include "runtime/platform/web/message_box_web.h"
#include "runtime/platform/web/page_link_web.h"
#include "runtime/platform/web/page_screen_web.h"

#include <cstring>
#include <emscripten/emscripten.h>

namespace {

// The page's thread's own: what it last told the window's thread, and the
// title it last took.
struct page_side_record {
    std::uint32_t locks_sent = 0;
    bool locks_known = false;
    char title[page_title_bytes] = {};
};

page_side_record page_side;

void send_locks(std::uint32_t locks)
{
    auto& s = page_side;
    if (s.locks_known && s.locks_sent == locks) {
        return;
    }
    if (queue_page_event({page_event_kind::locks, static_cast<std::int32_t>(locks), 0, 0})) {
        s.locks_sent = locks;
        s.locks_known = true;
    }
}

void note_held_modifier(const char* code, bool down)
{
    const std::uint32_t bit = held_modifier_bit(code);
    if (bit == 0) {
        return;
    }
    if (down) {
        page_link.held_modifiers.fetch_or(bit);
    } else {
        page_link.held_modifiers.fetch_and(~bit);
    }
}

} // namespace

extern "C" {

// Before the program starts: devicePixelRatio in thousandths and the
// screen's size in device pixels.
EMSCRIPTEN_KEEPALIVE void page_display(int ratio_thousandths, int screen_width, int screen_height)
{
    auto& l = page_link;
    l.pixel_ratio_thousandths.store(ratio_thousandths);
    l.screen_width.store(screen_width);
    l.screen_height.store(screen_height);
}

// A keydown (down 1) or keyup of the page, with its KeyboardEvent.code and
// key, its modifiers and the modifier and lock states (getModifierState).
EMSCRIPTEN_KEEPALIVE void page_key(int down, const char* code, const char* key, int shift, int control, int alt,
                                   int alt_graph, int caps_lock, int num_lock, int scroll_lock)
{
    send_locks((caps_lock != 0 ? lock_caps : 0) | (num_lock != 0 ? lock_num : 0) |
               (scroll_lock != 0 ? lock_scroll : 0));
    note_held_modifier(code, down != 0);
    page_event event{};
    if (translate_page_key({code, key, down != 0, shift != 0, control != 0, alt != 0, alt_graph != 0}, event)) {
        queue_page_event(event);
    }
}

// The window's size in device pixels while the page shows it full screen.
EMSCRIPTEN_KEEPALIVE void page_resized(int width, int height)
{
    queue_page_event({page_event_kind::resize, width, height, 0});
}

// Full screen ended without the program's asking (Escape, the browser's own
// controls, a refused request).
EMSCRIPTEN_KEEPALIVE void page_full_screen_ended()
{
    queue_page_event({page_event_kind::window_event, window_event_full_screen_ended, 0, 0});
}

// The word the page awaits with Atomics.waitAsync.
EMSCRIPTEN_KEEPALIVE std::uint32_t* page_wake_word()
{
    return reinterpret_cast<std::uint32_t*>(&page_link.page_wake);
}

// -1 nothing, 0 leave full screen, 1 enter it.
EMSCRIPTEN_KEEPALIVE int page_take_full_screen()
{
    return page_link.full_screen_wanted.exchange(-1);
}

// A new title (UTF-8), or null when there is none, or when the window's
// thread is writing one (it wakes the page again once it is done).
EMSCRIPTEN_KEEPALIVE const char* page_take_title()
{
    auto& l = page_link;
    if (l.title_changed.load(std::memory_order_acquire) == 0 || !l.title_lock.try_lock()) {
        return nullptr;
    }
    l.title_changed.store(0);
    std::memcpy(page_side.title, l.title, sizeof page_side.title);
    l.title_lock.unlock();
    return page_side.title;
}

// The picture's lock, taken when it is free; then its pixels, size and the
// rows changed since the last take, until page_give_screen.
EMSCRIPTEN_KEEPALIVE int page_take_screen()
{
    return try_take_page_screen() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* page_screen_pixels()
{
    return page_screen.pixels;
}

EMSCRIPTEN_KEEPALIVE int page_screen_width()
{
    return page_screen.width;
}

EMSCRIPTEN_KEEPALIVE int page_screen_height()
{
    return page_screen.height;
}

EMSCRIPTEN_KEEPALIVE int page_screen_first_dirty()
{
    return page_screen.first_dirty;
}

EMSCRIPTEN_KEEPALIVE int page_screen_end_dirty()
{
    return page_screen.end_dirty;
}

EMSCRIPTEN_KEEPALIVE void page_give_screen()
{
    release_page_screen();
}

// 1 once for a box to show; its caption, text and buttons stay until it is
// answered.
EMSCRIPTEN_KEEPALIVE int page_take_box()
{
    return take_page_box() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* page_box_caption()
{
    return page_box.caption;
}

EMSCRIPTEN_KEEPALIVE const char* page_box_text()
{
    return page_box.text;
}

EMSCRIPTEN_KEEPALIVE int page_box_button_count()
{
    return page_box.button_count;
}

EMSCRIPTEN_KEEPALIVE const char* page_box_button_label(int button)
{
    return button >= 0 && button < page_box.button_count ? page_box.button_labels[button] : "";
}

// The button pressed; -1 (or any other number) is Escape.
EMSCRIPTEN_KEEPALIVE void page_answer_box(int button)
{
    answer_page_box(button);
}

} // extern "C"
