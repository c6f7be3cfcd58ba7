// The window operations that statements and the full-screen key call, on
// the program thread or in a key callback: the title, the resize statement
// and queries, and the full-screen cycle. They only write the window
// record's shared fields; the next display callback hands anything that
// needs freeglut on.
#include "runtime/base/runtime_alloc.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window.h"
#include "runtime/platform/platform.h"

#include <cstring>
#include <mutex>

void set_window_title(const char* text)
{
    auto& w = window;
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    auto* copy = static_cast<char*>(runtime_malloc(length + 1));
    if (copy == nullptr) {
        return;
    }
    if (length != 0) {
        std::memcpy(copy, text, length);
    }
    copy[length] = '\0';
    {
        std::lock_guard<std::mutex> guard(w.title_lock);
        runtime_free(w.title);
        w.title = copy;
    }
    // The next display callback hands it to freeglut (a window made after
    // this takes it at creation); the event loop is woken for it.
    w.title_changed.store(1);
    platform.notify_frame_ready();
}

void resize_statement(std::int32_t type, std::int32_t scaling)
{
    auto& w = window;
    if (type == 1) {
        w.lock_window_to_frame.store(0);
    } else if (type == 2) {
        w.lock_window_to_frame.store(1);
    }
    w.resize_mode.store(scaling);
    platform.notify_frame_ready();
}

std::int32_t resize_query()
{
    auto& w = window;
    if (w.lock_window_to_frame.load() != 0) {
        return 0;
    }
    return w.resize_event.exchange(0) != 0 ? -1 : 0;
}

std::int32_t resize_width_query()
{
    return window.last_reshape_width.load();
}

std::int32_t resize_height_query()
{
    return window.last_reshape_height.load();
}

// Windowed, stretched, stretched smooth, aspect kept, aspect kept
// smooth, then windowed again. When the cycle comes back to the mode in
// force, a change still pending from an earlier press is cancelled; it
// would otherwise leave the window in the mode of that earlier press.
void cycle_full_screen()
{
    auto& w = window;
    const std::int32_t request = w.full_screen_request.load();
    const std::int32_t mode = w.full_screen_mode.load();
    std::int32_t m = request == -1 ? mode : request;
    std::int32_t s = w.full_screen_smooth.load();
    if (m == 2 && s == 1) {
        m = 0;
    } else if (s == 0 && m != 0) {
        s = 1;
    } else {
        m += 1;
        s = 0;
    }
    w.full_screen_smooth.store(s);
    w.full_screen_request.store(m != mode ? m : -1);
    frame_producer.full_redraw_request.store(1);
    // Carried out by the display callback, which the event loop runs at its
    // next round once woken; nothing else may come for a while.
    platform.notify_frame_ready();
}
