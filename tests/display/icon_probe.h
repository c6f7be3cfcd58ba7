// The icons the icon probe gives its window, shared with the test that reads
// them back off the window.
#pragma once

#include <array>
#include <cstdint>

struct probe_icon {
    std::int32_t width;
    std::int32_t height;
};

// Neither icon is square, so width and height cannot be told apart by
// their values alone.
constexpr std::array<probe_icon, 2> probe_icons{{
    {3, 2},
    {2, 5},
}};
static_assert(probe_icons.size() == 2);

// Pixel (x, y) of icon i: opaque, and a value that tells its icon, row and
// column.
constexpr std::uint32_t probe_icon_pixel(std::int32_t icon, std::int32_t x, std::int32_t y)
{
    return 0xFF000000U | static_cast<std::uint32_t>(icon + 1) << 16 | static_cast<std::uint32_t>(y) << 8 |
           static_cast<std::uint32_t>(x);
}
