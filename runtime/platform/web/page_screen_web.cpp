/*
 * Keeps a copy of the window's picture that the page can read while the window's thread draws on.
 * present_on_page copies rows in under the lock, widens the dirty range and wakes the page. The
 * page takes the lock with a try, reads the pixels and that range, and must call
 * release_page_screen, which empties the range.
 */
#include "runtime/platform/web/page_screen_web.h"

#include "runtime/platform/web/page_link_web.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

page_screen_record page_screen;

namespace {

constexpr std::uint32_t opaque = 0xFF000000U;

// Room for width x height pixels; the old picture goes.
bool make_room(page_screen_record& s, std::int32_t width, std::int32_t height)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > s.capacity) {
        void* grown = std::realloc(s.pixels, count * sizeof(std::uint32_t));
        // A failed realloc leaves the old block allocated, so pixels and capacity still belong
        // together.
        if (grown == nullptr) {
            return false;
        }
        s.pixels = static_cast<std::uint32_t*>(grown);
        s.capacity = count;
    }
    s.width = width;
    s.height = height;
    return true;
}

void copy_rows(page_screen_record& s, const std::uint32_t* pixels, std::int32_t first_row, std::int32_t end_row)
{
    const auto width = static_cast<std::size_t>(s.width);
    for (std::int32_t row = first_row; row < end_row; ++row) {
        // pixels points to row 0 of the whole picture, not to first_row.
        const std::uint32_t* in = pixels + static_cast<std::size_t>(row) * width;
        std::uint32_t* out = s.pixels + static_cast<std::size_t>(row) * width;
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = in[x] | opaque;
        }
    }
}

} // namespace

bool present_on_page(const std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t first_row,
                     std::int32_t row_count)
{
    auto& s = page_screen;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (width != s.width || height != s.height) {
            if (!make_room(s, width, height)) {
                // A size of 0 x 0 makes the next picture of a real size try for room again.
                s.width = 0;
                s.height = 0;
                return false;
            }
            // The stored rows were laid out for the old size, so the whole picture is copied
            // whatever rows were asked for.
            first_row = 0;
            row_count = height;
            s.first_dirty = 0;
            s.end_dirty = 0;
        }
        const std::int32_t first = std::clamp(first_row, 0, height);
        // For height 100, first_row 90 and row_count 20 give rows 90 to 99.
        const std::int32_t end = std::clamp(first_row + row_count, first, height);
        if (first < end && pixels != nullptr) {
            copy_rows(s, pixels, first, end);
            const bool clean = s.first_dirty >= s.end_dirty;
            // One range covers all changes: 10 to 20 joined with 40 to 50 gives 10 to 50. An empty
            // range is replaced, or its 0 would pull in every row from the top.
            s.first_dirty = clean ? first : std::min(s.first_dirty, first);
            s.end_dirty = clean ? end : std::max(s.end_dirty, end);
        }
        ++s.presentations;
    }
    // Woken after the lock is released, so that the page's try can succeed.
    wake_page();
    return true;
}

bool try_take_page_screen()
{
    return page_screen.lock.try_lock();
}

void release_page_screen()
{
    auto& s = page_screen;
    // Cleared while the lock is still held; afterwards a new presentation could have marked rows
    // that this would lose.
    s.first_dirty = 0;
    s.end_dirty = 0;
    s.lock.unlock();
}

void reset_page_screen()
{
    auto& s = page_screen;
    std::lock_guard<std::mutex> guard(s.lock);
    std::free(s.pixels);
    s.pixels = nullptr;
    s.capacity = 0;
    s.width = 0;
    s.height = 0;
    s.first_dirty = 0;
    s.end_dirty = 0;
    s.presentations = 0;
}
