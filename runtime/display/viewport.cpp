#include "runtime/display/viewport.h"

#include <cmath>
#include <cstdlib>
#include <utility>

viewport_record viewport;

namespace {

// Ties go to the even neighbour, as the FPU's default rounding does.
std::int32_t round_even(double value)
{
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// The products and quotients of the placement are taken with more precision
// than their 32-bit float operands: 1280 / 1.6F is 799.99998..., which a
// float result would round up to 800.
std::int32_t truncate(double value)
{
    return static_cast<std::int32_t>(value);
}

double wide(float value)
{
    return static_cast<double>(value);
}

void fill_extent(viewport_record& v, std::int32_t frame_width, std::int32_t frame_height)
{
    v.viewport_width = v.viewport_x2 - v.viewport_x1 + 1;
    v.viewport_height = v.viewport_y2 - v.viewport_y1 + 1;
    v.scale_x = static_cast<float>(v.viewport_width) / static_cast<float>(frame_width);
    v.scale_y = static_cast<float>(v.viewport_height) / static_cast<float>(frame_height);
}

void set_rectangle(viewport_record& v, std::int32_t width, std::int32_t height)
{
    v.viewport_x1 = 0;
    v.viewport_y1 = 0;
    v.viewport_x2 = width - 1;
    v.viewport_y2 = height - 1;
}

// Stretch keeping the aspect: the frame fills one direction and is centred
// in the other, with bars beside it.
void fit_keeping_aspect(viewport_record& v, const viewport_request& r, float window_aspect, float frame_aspect)
{
    set_rectangle(v, r.window_width, r.window_height);
    if (window_aspect > frame_aspect) {
        const std::int32_t w = truncate(r.window_height * wide(frame_aspect));
        v.viewport_x1 = r.window_width / 2 - w / 2;
        v.viewport_x2 = v.viewport_x1 + w - 1;
        v.bar_mode = 1;
    } else {
        const std::int32_t h = truncate(r.window_width / wide(frame_aspect));
        v.viewport_y1 = r.window_height / 2 - h / 2;
        v.viewport_y2 = v.viewport_y1 + h - 1;
        v.bar_mode = 2;
    }
}

} // namespace

void reset_viewport()
{
    viewport = viewport_record{};
}

viewport_record compute_viewport(const viewport_request& r)
{
    viewport_record v;
    bool keep_aspect = false;
    if (r.full_screen_mode > 0) {
        keep_aspect = r.full_screen_mode == 2;
        v.smooth_scaling = r.full_screen_smooth != 0 ? 1 : 0;
    } else if (r.resize_mode > 0) {
        v.smooth_scaling = r.resize_mode == 2 ? 1 : 0;
    } else {
        // A window the window manager holds at another size than the frame
        // (a maximise despite the size hints) shows the whole frame, scaled
        // with its aspect kept and black around it, rather than the frame in
        // a corner and whatever the rest of the window held before.
        keep_aspect = true;
    }
    if (r.frame_width <= 0 || r.frame_height <= 0 || r.window_width <= 0 || r.window_height <= 0 ||
        (r.frame_width == r.window_width && r.frame_height == r.window_height)) {
        // Pixel for pixel (also the safe answer for an empty size).
        set_rectangle(v, r.frame_width, r.frame_height);
        v.viewport_width = r.frame_width;
        v.viewport_height = r.frame_height;
        v.scale_x = 1.0F;
        v.scale_y = 1.0F;
        v.smooth_scaling = 0;
        return v;
    }
    const float window_aspect = static_cast<float>(r.window_width) / static_cast<float>(r.window_height);
    const float frame_aspect = static_cast<float>(r.frame_width) / static_cast<float>(r.frame_height);
    if (!keep_aspect || window_aspect == frame_aspect) {
        set_rectangle(v, r.window_width, r.window_height);
    } else {
        fit_keeping_aspect(v, r, window_aspect, frame_aspect);
    }
    fill_extent(v, r.frame_width, r.frame_height);
    return v;
}

window_strip strip_for(draw_rectangles r, std::int32_t texture_width, std::int32_t texture_height,
                       const viewport_record* view)
{
    if (r.dx2 < r.dx1) {
        std::swap(r.dx1, r.dx2);
        std::swap(r.sx1, r.sx2);
    }
    if (r.dy2 < r.dy1) {
        std::swap(r.dy1, r.dy2);
        std::swap(r.sy1, r.sy2);
    }
    std::int32_t x1 = r.dx1;
    std::int32_t y1 = r.dy1;
    std::int32_t x2 = r.dx2;
    std::int32_t y2 = r.dy2;
    if (view != nullptr) {
        x1 = round_even(r.dx1 * wide(view->scale_x)) + view->viewport_x1;
        y1 = round_even(r.dy1 * wide(view->scale_y)) + view->viewport_y1;
        const std::int32_t w = truncate((r.dx2 - r.dx1 + 1) * wide(view->scale_x) + wide(0.99F));
        const std::int32_t h = truncate((r.dy2 - r.dy1 + 1) * wide(view->scale_y) + wide(0.99F));
        x2 = x1 + w - 1;
        y2 = y1 + h - 1;
    }
    const auto tw = static_cast<float>(texture_width);
    const auto th = static_cast<float>(texture_height);
    // The 0.01 and 0.99 stay with the lower and the upper source edge, so a
    // reversed source rectangle mirrors the image.
    const bool mirror_x = r.sx2 < r.sx1;
    const bool mirror_y = r.sy2 < r.sy1;
    window_strip s{};
    s.left = x1;
    s.top = y1;
    s.right = x2 + 1;
    s.bottom = y2 + 1;
    s.u1 = (static_cast<float>(r.sx1) + (mirror_x ? 0.99F : 0.01F)) / tw;
    s.u2 = (static_cast<float>(r.sx2) + (mirror_x ? 0.01F : 0.99F)) / tw;
    s.t1 = (static_cast<float>(r.sy1) + (mirror_y ? 0.99F : 0.01F)) / th;
    s.t2 = (static_cast<float>(r.sy2) + (mirror_y ? 0.01F : 0.99F)) / th;
    return s;
}

bar_pair bars_for(const viewport_record& v, std::int32_t frame_width, std::int32_t frame_height,
                  std::int32_t window_width, std::int32_t window_height)
{
    bar_pair bars{};
    if (v.bar_mode == 1) {
        const std::int32_t left = truncate(-v.viewport_x1 / wide(v.scale_x) - 1.0);
        const std::int32_t right = truncate((window_width - v.viewport_x1 - 1) / wide(v.scale_x) + 1.0);
        bars = bar_pair{{left, 0, -1, frame_height - 1}, {frame_width, 0, right, frame_height - 1}};
    } else if (v.bar_mode == 2) {
        const std::int32_t top = truncate(-v.viewport_y1 / wide(v.scale_y) - 1.0);
        const std::int32_t bottom = truncate((window_height - v.viewport_y1 - 1) / wide(v.scale_y) + 1.0);
        bars = bar_pair{{0, top, frame_width - 1, -1}, {0, frame_height, frame_width - 1, bottom}};
    }
    return bars;
}

window_size aspect_corrected_size(window_size now, window_size before, float frame_aspect)
{
    const std::int32_t width_change = std::abs(now.width - before.width);
    const std::int32_t height_change = std::abs(now.height - before.height);
    const bool keep_width = width_change > height_change;
    if (keep_width) {
        return {now.width, truncate(now.width / wide(frame_aspect))};
    }
    return {truncate(now.height * wide(frame_aspect)), now.height};
}
