#include "runtime/platform/web/platform_web.h"

#include "runtime/platform/lock_publication.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/web/gl_drawable_web.h"
#include "runtime/platform/web/message_box_web.h"
#include "runtime/platform/web/page_link_web.h"
#include "runtime/platform/web/page_screen_web.h"

#include <algorithm>
#include <array>

namespace {

// The one window's handle: the page's canvas.
constexpr std::uint64_t page_canvas = 1;

// A scale larger than this gives no picture that a screen can show.
constexpr std::int32_t largest_scale = 16;

struct held_key {
    std::int32_t virtual_key;
    std::uint32_t held_bit;
};
constexpr std::array<held_key, 7> held_keys_by_virtual_key{{
    {vk_left_shift, held_left_shift},
    {vk_right_shift, held_right_shift},
    {vk_left_control, held_left_control},
    {vk_right_control, held_right_control},
    {vk_left_alt, held_left_alt},
    {vk_right_alt, held_right_alt},
    {vk_scroll_lock, held_scroll_lock},
}};
static_assert(held_keys_by_virtual_key.size() == 7);

// Nothing is known of the locks before the page's first key event.
std::uint32_t no_locks_yet()
{
    return 0;
}

std::uint32_t page_lock_toggles()
{
    return published_lock_toggles(no_locks_yet);
}

// Until the page's first key event nothing is known of the keys: every key
// reads as up and every lock as off.
std::uint16_t page_key_state(std::int32_t virtual_key)
{
    const auto& l = page_link;
    std::uint16_t state = 0;
    const std::uint32_t locks = page_lock_toggles();
    if ((virtual_key == vk_caps_lock && (locks & lock_caps) != 0) ||
        (virtual_key == vk_num_lock && (locks & lock_num) != 0) ||
        (virtual_key == vk_scroll_lock && (locks & lock_scroll) != 0)) {
        state |= key_state_toggled;
    }
    for (const auto& key : held_keys_by_virtual_key) {
        if (key.virtual_key == virtual_key && (l.held_modifiers.load() & key.held_bit) != 0) {
            state |= key_state_down;
        }
    }
    return state;
}

bool page_available(char* refusal, std::int32_t size)
{
    if (size > 0) {
        refusal[0] = '\0';
    }
    return true;
}

const char* page_display_name()
{
    return "the page";
}

// devicePixelRatio's whole part, as large as the screen lets the window be.
std::int32_t page_scale(std::int32_t width, std::int32_t height)
{
    const auto& l = page_link;
    std::int32_t scale = std::clamp(l.pixel_ratio_thousandths.load() / 1000, 1, largest_scale);
    const std::int32_t screen_width = l.screen_width.load();
    const std::int32_t screen_height = l.screen_height.load();
    if (width > 0 && height > 0 && screen_width > 0 && screen_height > 0) {
        scale = std::min(scale, std::min(screen_width / width, screen_height / height));
    }
    return std::max(1, scale);
}

std::uint64_t page_window()
{
    return page_canvas;
}

void introduce_page_window(std::uint64_t, const window_introduction& introduction)
{
    set_page_title(introduction.utf8_title);
}

// The page's window events go straight to handler from the event loop, in
// the order the page gave them; none is held back.
bool install_page_window_events(std::uint64_t, window_event_function handler)
{
    page_link.window_event_handler = handler;
    return handler != nullptr;
}

void frame_ready_for_page()
{
    wake_window_thread(window_wake_frame);
}

bool wait_for_page_events(std::int32_t timeout_ms)
{
    return (wait_for_window_wake(timeout_ms) & window_wake_frame) != 0;
}

bool present_rows_on_page(std::int32_t first_row, std::int32_t row_count, std::int32_t window_width,
                          std::int32_t window_height)
{
    if (window_width != gl_drawable_width() || window_height != gl_drawable_height()) {
        return false;
    }
    return present_on_page(gl_drawable_pixels(), window_width, window_height, first_row, row_count);
}

void ask_page_for_full_screen(bool wanted)
{
    page_link.full_screen_wanted.store(wanted ? 1 : 0);
    wake_page();
}

void enter_page_full_screen(std::uint64_t)
{
    ask_page_for_full_screen(true);
}

void leave_page_full_screen(std::uint64_t)
{
    ask_page_for_full_screen(false);
}

} // namespace

void install_web_platform()
{
    reset_platform();
    auto& p = platform;
    p.message_box = message_box_web;
    p.key_state = page_key_state;
    p.lock_toggles = page_lock_toggles;
    p.display_available = page_available;
    p.display_name = page_display_name;
    p.desktop_scale = page_scale;
    p.current_native_window = page_window;
    p.introduce_window = introduce_page_window;
    p.install_window_event_hooks = install_page_window_events;
    p.notify_frame_ready = frame_ready_for_page;
    p.wait_for_window_events = wait_for_page_events;
    p.present_rows = present_rows_on_page;
    p.enter_full_screen = enter_page_full_screen;
    p.leave_full_screen = leave_page_full_screen;
}
