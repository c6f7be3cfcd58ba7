/*
 * Passes one box at a time from a runtime thread to the page and brings the answer back. The
 * caller fills page_box, sets state to 1 and sleeps on answer; the page claims the box by moving
 * state to 2, then stores a result and wakes the caller. The caller puts state back to 0 before
 * the next box may start.
 */
#include "runtime/platform/web/message_box_web.h"

#include "runtime/platform/platform.h"
#include "runtime/platform/web/page_link_web.h"

#include <cmath>
#include <emscripten/threading.h>

page_box_record page_box;

namespace {

void choose_buttons(page_box_record& b, std::uint32_t type)
{
    // Return takes the first button (OK or Yes), Escape takes No, or OK
    // when it is the only one: as on the desktop.
    if ((type & box_yes_no) != 0) {
        b.button_count = 2;
        b.button_labels[0] = "Yes";
        b.button_results[0] = box_result_yes;
        b.button_labels[1] = "No";
        b.button_results[1] = box_result_no;
        b.escape_button = 1;
    } else {
        b.button_count = 1;
        b.button_labels[0] = "OK";
        b.button_results[0] = box_result_ok;
        b.escape_button = 0;
    }
}

} // namespace

std::int32_t message_box_web(const char* text, const char* caption, std::uint32_t type)
{
    auto& b = page_box;
    std::lock_guard<std::mutex> guard(b.one_at_a_time);
    b.caption = caption;
    b.text = text;
    choose_buttons(b, type);
    b.answer.store(0);
    // The release pairs with the acquire in take_page_box, so the fields must be filled and answer
    // cleared before it.
    b.state.store(1, std::memory_order_release);
    wake_page();
    std::uint32_t answer = 0;
    while ((answer = b.answer.load(std::memory_order_acquire)) == 0) {
        // Sleeps only while answer is still 0, so a button pressed just before this call is not
        // missed.
        emscripten_futex_wait(reinterpret_cast<std::uint32_t*>(&b.answer), 0, INFINITY);
    }
    b.state.store(0);
    return static_cast<std::int32_t>(answer);
}

bool take_page_box()
{
    std::int32_t waiting = 1;
    return page_box.state.compare_exchange_strong(waiting, 2, std::memory_order_acquire);
}

void answer_page_box(std::int32_t button)
{
    auto& b = page_box;
    if (b.state.load(std::memory_order_acquire) != 2) {
        return;
    }
    // With Yes and No, -1 or 2 becomes button 1, No; with OK alone, 1 becomes button 0.
    const std::int32_t index = button >= 0 && button < b.button_count ? button : b.escape_button;
    b.answer.store(static_cast<std::uint32_t>(b.button_results[index]), std::memory_order_release);
    emscripten_futex_wake(reinterpret_cast<std::uint32_t*>(&b.answer), INT32_MAX);
}
