/*
 * Checks the arithmetic that places a fixed-size frame in a window of another size.
 * compute_viewport turns a request into a viewport record, and strip_for and bars_for then take
 * that record to map rectangles to window pixels and to find the bars beside the frame.
 * aspect_corrected_size is tested on its own, since it needs no record. Rectangles and viewports
 * have inclusive far edges, while the strips that come out have exclusive ones, so a 640-wide
 * frame ends at 639 in one and at 640 in the other.
 */
#include "runtime/display/viewport.h"

#include <gtest/gtest.h>

namespace {

struct viewport_case {
    const char* name;
    viewport_request request;
    // Expected corners in window pixels, both ends inclusive.
    std::int32_t x1, y1, x2, y2;
    float scale_x, scale_y;
    // 0 for no bars, 1 for bars left and right, 2 for bars above and below.
    std::int32_t bar_mode;
    std::int32_t smooth;
};

TEST(viewport, frame_placement_by_window_size_and_full_screen_mode)
{
    // A request lists window width and height, frame width and height, full screen mode, smoothing
    // and resize mode. For 1920x1080 keeping the aspect, the scale is 1080 / 400 = 2.7, the width
    // 640 x 2.7 = 1728 and the left edge (1920 - 1728) / 2 = 96, so the right edge is 96 + 1728 -
    // 1 = 1823. Smoothing asked for at equal sizes is expected back as 0, as nothing is scaled.
    const viewport_case cases[] = {
        {"640x400 in 640x400", {640, 400, 640, 400, 0, 0, 0}, 0, 0, 639, 399, 1.0F, 1.0F, 0, 0},
        {"same size, full screen smooth", {640, 400, 640, 400, 2, 1, 0}, 0, 0, 639, 399, 1.0F, 1.0F, 0, 0},
        {"1920x1080 stretched", {1920, 1080, 640, 400, 1, 0, 0}, 0, 0, 1919, 1079, 3.0F, 2.7F, 0, 0},
        {"1920x1080 stretched smooth", {1920, 1080, 640, 400, 1, 1, 0}, 0, 0, 1919, 1079, 3.0F, 2.7F, 0, 1},
        {"1920x1080 keeping the aspect", {1920, 1080, 640, 400, 2, 0, 0}, 96, 0, 1823, 1079, 2.7F, 2.7F, 1, 0},
        {"1280x1024 keeping the aspect",
         {1280, 1024, 640, 400, 2, 1, 0},
         0,
         113,
         1279,
         911,
         2.0F,
         799.0F / 400.0F,
         2,
         1},
        {"1280x800 keeping the aspect", {1280, 800, 640, 400, 2, 0, 0}, 0, 0, 1279, 799, 2.0F, 2.0F, 0, 0},
        {"windowed, held larger by the window manager",
         {800, 600, 640, 400, 0, 0, 0},
         0,
         51,
         799,
         549,
         1.25F,
         1.2475F,
         2,
         0},
        {"windowed, maximised wide", {1920, 1041, 640, 400, 0, 0, 0}, 128, 0, 1792, 1040, 2.6015625F, 2.6025F, 1, 0},
        {"windowed, resize mode 1", {800, 600, 640, 400, 0, 0, 1}, 0, 0, 799, 599, 1.25F, 1.5F, 0, 0},
        {"windowed, resize mode 2", {800, 600, 640, 400, 0, 0, 2}, 0, 0, 799, 599, 1.25F, 1.5F, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const viewport_record v = compute_viewport(c.request);
        EXPECT_EQ(v.viewport_x1, c.x1);
        EXPECT_EQ(v.viewport_y1, c.y1);
        EXPECT_EQ(v.viewport_x2, c.x2);
        EXPECT_EQ(v.viewport_y2, c.y2);
        // The + 1 follows from the inclusive corners: 1823 - 96 + 1 = 1728.
        EXPECT_EQ(v.viewport_width, c.x2 - c.x1 + 1);
        EXPECT_EQ(v.viewport_height, c.y2 - c.y1 + 1);
        EXPECT_FLOAT_EQ(v.scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(v.scale_y, c.scale_y);
        EXPECT_EQ(v.bar_mode, c.bar_mode);
        EXPECT_EQ(v.smooth_scaling, c.smooth);
    }
}

TEST(viewport, a_frame_drawn_pixel_for_pixel_covers_the_window_exactly)
{
    const viewport_record v = compute_viewport({640, 400, 640, 400, 0, 0, 0});
    // The first four numbers are the target rectangle, the next four the texture rectangle, then
    // comes the texture size.
    const window_strip s = strip_for({0, 0, 639, 399, 0, 0, 639, 399}, 640, 400, &v);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.right, 640);
    EXPECT_EQ(s.bottom, 400);
    // Texture coordinates are pulled in by a hundredth of a texel at both ends, so 0 becomes 0.01
    // and 640 becomes 639.99 before the division.
    EXPECT_FLOAT_EQ(s.u1, 0.01F / 640.0F);
    EXPECT_FLOAT_EQ(s.u2, 639.99F / 640.0F);
    EXPECT_FLOAT_EQ(s.t1, 0.01F / 400.0F);
    EXPECT_FLOAT_EQ(s.t2, 399.99F / 400.0F);
}

TEST(viewport, reversed_rectangles_mirror_the_texture)
{
    const viewport_record v = compute_viewport({640, 400, 640, 400, 0, 0, 0});
    // With the target's x ends swapped, left and right still come out in ascending order; the
    // mirroring shows in u1 and u2 instead.
    const window_strip across = strip_for({639, 0, 0, 399, 0, 0, 639, 399}, 640, 400, &v);
    EXPECT_EQ(across.left, 0);
    EXPECT_EQ(across.right, 640);
    EXPECT_FLOAT_EQ(across.u1, 639.99F / 640.0F);
    EXPECT_FLOAT_EQ(across.u2, 0.01F / 640.0F);
    EXPECT_FLOAT_EQ(across.t1, 0.01F / 400.0F);
    // Here the texture rectangle is the reversed one, in y, so t1 and t2 swap and u1 stays as it
    // was.
    const window_strip upside_down = strip_for({0, 0, 639, 399, 0, 399, 639, 0}, 640, 400, &v);
    EXPECT_FLOAT_EQ(upside_down.t1, 399.99F / 400.0F);
    EXPECT_FLOAT_EQ(upside_down.t2, 0.01F / 400.0F);
    EXPECT_FLOAT_EQ(upside_down.u1, 0.01F / 640.0F);
}

TEST(viewport, scaled_strips_start_at_the_viewport_and_round_ties_to_even)
{
    const viewport_record v = compute_viewport({1920, 1080, 640, 400, 2, 0, 0});
    const window_strip whole = strip_for({0, 0, 639, 399, 0, 0, 639, 399}, 640, 400, &v);
    EXPECT_EQ(whole.left, 96);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, 96 + 1728);
    EXPECT_EQ(whole.bottom, 1080);
    // Starting from an unscaled viewport keeps the origin at 0, so the results below show the
    // rounding alone.
    viewport_record half = compute_viewport({640, 400, 640, 400, 0, 0, 0});
    half.scale_x = 0.5F;
    half.scale_y = 0.5F;
    // 1 x 0.5 and 3 x 0.5 round to the even neighbours 0 and 2.
    EXPECT_EQ(strip_for({1, 3, 1, 3, 0, 0, 0, 0}, 1, 1, &half).left, 0);
    EXPECT_EQ(strip_for({1, 3, 1, 3, 0, 0, 0, 0}, 1, 1, &half).top, 2);
    // An image target uses the coordinates as they are.
    const window_strip image = strip_for({5, 6, 9, 7, 0, 0, 0, 0}, 1, 1, nullptr);
    // The far edges still gain one: 9 becomes 10 and 7 becomes 8.
    EXPECT_EQ(image.left, 5);
    EXPECT_EQ(image.right, 10);
    EXPECT_EQ(image.bottom, 8);
}

TEST(viewport, bars_reach_from_the_frame_to_the_window_edges)
{
    const viewport_record sides = compute_viewport({1920, 1080, 640, 400, 2, 0, 0});
    // Bars are given in frame coordinates, as x1, y1, x2, y2, so they go through strip_for with
    // the same viewport as the frame.
    const bar_pair left_right = bars_for(sides, 640, 400, 1920, 1080);
    const std::int32_t first[4] = {-36, 0, -1, 399};   // trunc(-96 / 2.7 - 1)
    const std::int32_t second[4] = {640, 0, 676, 399}; // trunc(1823 / 2.7 + 1)
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(left_right.first[i], first[i]) << i;
        EXPECT_EQ(left_right.second[i], second[i]) << i;
    }
    const viewport_record top_bottom_view = compute_viewport({1280, 1024, 640, 400, 2, 0, 0});
    const bar_pair top_bottom = bars_for(top_bottom_view, 640, 400, 1280, 1024);
    EXPECT_EQ(top_bottom.first[1], -57); // trunc(-113 / 1.9975 - 1)
    EXPECT_EQ(top_bottom.first[3], -1);
    EXPECT_EQ(top_bottom.second[1], 400);
    // The 910 is 1024 - 113 - 1, not viewport_y2, which is 911 because the 799-row frame leaves
    // 113 rows above and 112 below.
    EXPECT_EQ(top_bottom.second[3], 456); // trunc(910 / 1.9975 + 1)
    EXPECT_EQ(top_bottom.first[2], 639);
    // Mapped to the window, the bars reach its edges.
    const window_strip left = strip_for({first[0], first[1], first[2], first[3], 0, 0, 0, 0}, 1, 1, &sides);
    const window_strip right = strip_for({second[0], second[1], second[2], second[3], 0, 0, 0, 0}, 1, 1, &sides);
    // Inequalities, because the extra frame pixel may overshoot: -36 x 2.7 + 96 is about -1, and
    // 677 x 2.7 + 96 is about 1924.
    EXPECT_LE(left.left, 0);
    EXPECT_GE(right.right, 1920);
}

TEST(viewport, a_resized_window_keeps_the_side_the_user_changed)
{
    struct row {
        window_size now;
        window_size before;
        window_size corrected;
    };
    // Growth is compared in pixels. 900x450 grew by 260 and 50, so the width stays and the height
    // becomes 900 / 1.6 = 562.5, cut to 562. 740x500 grew by 100 both ways, so the height stays
    // and the width becomes 500 x 1.6 = 800.
    const row rows[] = {
        {{800, 400}, {640, 400}, {800, 499}}, // only the width changed (1.6F is above 1.6)
        {{640, 500}, {640, 400}, {800, 500}}, // only the height changed
        {{900, 450}, {640, 400}, {900, 562}}, // the width changed more
        {{700, 600}, {640, 400}, {960, 600}}, // the height changed more
        {{740, 500}, {640, 400}, {800, 500}}, // a tie keeps the height
    };
    for (const auto& r : rows) {
        const window_size size = aspect_corrected_size(r.now, r.before, 1.6F);
        EXPECT_EQ(size.width, r.corrected.width) << r.now.width << "x" << r.now.height;
        EXPECT_EQ(size.height, r.corrected.height) << r.now.width << "x" << r.now.height;
    }
}

} // namespace
