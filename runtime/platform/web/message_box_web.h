// Message boxes as the page's dialog: the caption, the text and the buttons
// of the box, shown by the page's script; the calling thread waits for the
// button as it would for a box on the desktop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr std::int32_t page_box_most_buttons = 2;

struct page_box_record {
    // One box at a time; a second caller waits for the first to be
    // answered. Held by the calling thread for the box's whole life.
    std::mutex one_at_a_time;
    // 0 no box, 1 waiting for the page, 2 shown by the page. Written by the
    // caller (1, 0) and the page (2); the fields below stay as they are
    // while it is not 0.
    std::atomic<std::int32_t> state{0};
    const char* caption = nullptr;
    const char* text = nullptr;
    std::int32_t button_count = 0;
    const char* button_labels[page_box_most_buttons] = {};
    std::int32_t button_results[page_box_most_buttons] = {};
    // The button Escape gives (and closing the dialog otherwise).
    std::int32_t escape_button = 0;
    // box_result_* of the button pressed; 0 until then. Written by the
    // page, awaited by the caller.
    std::atomic<std::uint32_t> answer{0};
};

extern page_box_record page_box;

// platform.message_box: shows the box on the page and waits for its button.
// Not from the browser's own thread, which may never wait.
std::int32_t message_box_web(const char* text, const char* caption, std::uint32_t type);

// The page's thread: true once for a box that waits to be shown.
bool take_page_box();
// The page's thread: button index pressed; out of range is Escape.
void answer_page_box(std::int32_t button);
