// The picture on the page's canvas: the window's pixels as they were last
// put on the screen. The window's thread puts rows of its back buffer here
// (a swap, or a presentation of rows); the page's script copies the rows
// changed since its last copy onto the canvas. The lock is held only while
// rows are copied in or out; the page only ever tries it, and a try that
// fails waits for the wake-up that the window's thread gives once it is
// done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct page_screen_record {
    std::mutex lock;
    // Red, green, blue, alpha bytes (alpha always 255: the window has no
    // transparency), width x height, row by row from the top.
    std::uint32_t* pixels = nullptr;
    std::size_t capacity = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows first_dirty to end_dirty - 1 changed since the page's last copy.
    std::int32_t first_dirty = 0;
    std::int32_t end_dirty = 0;
    // Presentations so far (tests and the figures).
    std::int64_t presentations = 0;
};

extern page_screen_record page_screen;

// Window's thread: rows first_row to first_row + row_count - 1 of a width x
// height picture (red, green, blue, alpha bytes) become the page's; a
// picture of another size replaces the whole one. Then the page is woken.
// False when there is no memory for a bigger picture.
bool present_on_page(const std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t first_row,
                     std::int32_t row_count);

// The page's thread: takes the lock when it is free (true), and gives it
// back with the changed rows marked as copied.
bool try_take_page_screen();
void release_page_screen();

// Frees the picture (tests).
void reset_page_screen();
