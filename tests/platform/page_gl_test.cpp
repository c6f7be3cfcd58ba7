// The page's OpenGL, which draws the display layer's textured rectangles in
// software into the window's back buffer: driven as the display layer
// drives it (GL_BGRA uploads of 0xAARRGGBB frames, GL_INT strips through the
// window projection), and read back as the canvas takes the buffer (red,
// green, blue, alpha bytes).
#include "runtime/platform/web/gl_drawable_web.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// All five colours have alpha 0xFF, so a drawn pixel never equals the untouched background of four
// zero bytes; even black differs from it by its alpha.
constexpr std::uint32_t red = 0xFFFF0000U;
constexpr std::uint32_t green = 0xFF00FF00U;
constexpr std::uint32_t blue = 0xFF0000FFU;
constexpr std::uint32_t white = 0xFFFFFFFFU;
constexpr std::uint32_t black = 0xFF000000U;

// A pixel of the back buffer as its four bytes.
struct rgba {
    // Held as int rather than as bytes because a stream prints a std::uint8_t as a character, not
    // as a number.
    int r, g, b, a;
    bool operator==(const rgba&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both pixels
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const rgba& p)
{
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// What the canvas should show for a frame pixel 0xAARRGGBB.
rgba of_frame(std::uint32_t pixel)
{
    // The shift binds tighter than the mask, so each channel is moved down first and then cut to 8
    // bits: 0xFF123456 gives 0x12, 0x34, 0x56, 0xFF.
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF),
            static_cast<int>(pixel >> 24)};
}

// Tests call open_window first, then upload, then draw, and read the result with pixel. The
// texture stays bound and the array pointers stay registered between these steps, so a test that
// binds another texture changes what the next draw uses.
class page_gl : public ::testing::Test {
  protected:
    // GL keeps only the address of these two arrays and reads them at each draw call. They are
    // therefore members that outlive open_window, and may be refilled but not moved.
    std::array<GLint, 8> vertices{};
    std::array<GLfloat, 8> texcoords{};
    GLuint texture = 0;

    // The GL state is shared by the whole process, so it is reset on both sides of each test. The
    // tests delete no textures themselves.
    void SetUp() override { reset_gl_context(); }
    void TearDown() override { reset_gl_context(); }

    // The window's projection as the display layer sets it: one unit a
    // window pixel, y down from the top-left corner.
    void open_window(int width, int height)
    {
        ASSERT_TRUE(resize_gl_drawable(width, height));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The later call acts on a vertex first: y is moved by -height, then negated, giving
        // height - y. In a window 4 high, y = 0 becomes 4, the top edge of the projection.
        // Swapping the two calls would push the picture out of view.
        glScalef(1.0F, -1.0F, 1.0F);
        glTranslatef(0.0F, static_cast<GLfloat>(-height), 0.0F);
        glViewport(0, 0, width, height);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_INT, 0, vertices.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords.data());
    }

    void upload(int width, int height, const std::vector<std::uint32_t>& frame, bool smooth = false)
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The frame must hold width * height words. On a little-endian machine 0xAARRGGBB lies in
        // memory as blue, green, red, alpha, which is the order GL_BGRA names.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
        const auto filter = static_cast<GLint>(smooth ? GL_LINEAR : GL_NEAREST);
        // Both filters are set because GL's default minifying filter expects mipmaps, and only
        // level 0 is uploaded here.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The whole texture into the window rectangle, with the display
    // layer's texture coordinates (0.01 and 0.99 inside the edge texels).
    void draw(int left, int top, int right, int bottom, int texture_width, int texture_height)
    {
        // Strip order: top left, top right, bottom left, bottom right. The second triangle reuses
        // the middle two corners. Right and bottom are exclusive edges.
        vertices = {left, top, right, top, left, bottom, right, bottom};
        const float u1 = 0.01F / static_cast<float>(texture_width);
        const float u2 = (static_cast<float>(texture_width) - 0.01F) / static_cast<float>(texture_width);
        const float t1 = 0.01F / static_cast<float>(texture_height);
        const float t2 = (static_cast<float>(texture_height) - 0.01F) / static_cast<float>(texture_height);
        texcoords = {u1, t1, u2, t1, u1, t2, u2, t2};
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    static rgba pixel(int x, int y)
    {
        // Row 0 is the window's top, and x and y must lie inside the drawable. In a window 6 wide,
        // pixel (2, 1) is word 8.
        const std::uint32_t word = gl_drawable_pixels()[y * gl_drawable_width() + x];
        std::uint8_t bytes[4];
        std::memcpy(bytes, &word, sizeof bytes);
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
};

TEST_F(page_gl, frame_colours_reach_the_canvas_bytes_exactly)
{
    open_window(4, 1);
    upload(4, 1, {red, green, blue, 0xFF123456U});
    draw(0, 0, 4, 1, 4, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixel(0, 0), of_frame(red));
    EXPECT_EQ(pixel(1, 0), of_frame(green));
    EXPECT_EQ(pixel(2, 0), of_frame(blue));
    // Three different channel values, written out by hand, would show a swapped pair and also
    // check of_frame's own order.
    EXPECT_EQ(pixel(3, 0), (rgba{0x12, 0x34, 0x56, 0xFF}));
}

TEST_F(page_gl, the_first_frame_row_is_the_window_top)
{
    open_window(1, 2);
    upload(1, 2, {red, blue});
    draw(0, 0, 1, 2, 1, 2);
    EXPECT_EQ(pixel(0, 0), of_frame(red));
    EXPECT_EQ(pixel(0, 1), of_frame(blue));
}

TEST_F(page_gl, sharp_scaling_repeats_each_frame_pixel)
{
    open_window(6, 4);
    upload(2, 1, {red, blue});
    // Three window pixels per frame pixel across, four down.
    draw(0, 0, 6, 4, 2, 1);
    // Pixel 2 samples at about 0.84 texels and pixel 3 at about 1.17, so the colour changes
    // exactly between them.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(pixel(x, y), of_frame(x < 3 ? red : blue)) << x << ", " << y;
        }
    }
}

TEST_F(page_gl, smooth_scaling_blends_between_frame_pixels)
{
    open_window(8, 1);
    upload(2, 1, {black, white}, true);
    draw(0, 0, 8, 1, 2, 1);
    // The outer pixels keep their texel, the ones between climb from black
    // to white.
    EXPECT_EQ(pixel(0, 0), of_frame(black));
    // Pixel 0 samples at about 0.13 texels, left of the first texel's centre at 0.5. The edge
    // colour must hold there, not blend with the opposite edge; pixel 7 mirrors this.
    EXPECT_EQ(pixel(7, 0), of_frame(white));
    // Starts below 0 so that the first black pixel passes. One channel is enough, as black and
    // white blend to greys.
    int previous = -1;
    for (int x = 0; x < 8; ++x) {
        EXPECT_GE(pixel(x, 0).r, previous) << x;
        previous = pixel(x, 0).r;
    }
    EXPECT_GT(pixel(4, 0).r, 0);
    EXPECT_LT(pixel(3, 0).r, 255);
}

TEST_F(page_gl, a_draw_inside_a_viewport_rectangle_leaves_the_rest)
{
    open_window(6, 3);
    upload(1, 1, {red});
    draw(2, 1, 4, 2, 1, 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 4 && y == 1;
            // Nothing clears the window here, so this also relies on a freshly sized drawable
            // being all zero.
            EXPECT_EQ(pixel(x, y), inside ? of_frame(red) : (rgba{0, 0, 0, 0})) << x << ", " << y;
        }
    }
}

TEST_F(page_gl, the_scissor_keeps_rows_outside_it)
{
    open_window(2, 4);
    upload(1, 1, {red});
    glEnable(GL_SCISSOR_TEST);
    // Rows 1 and 2 from the top: GL counts window rows from the bottom.
    glScissor(0, 1, 2, 2);
    // The quad covers all four rows, so only the scissor can hold back rows 0 and 3.
    draw(0, 0, 2, 4, 1, 1);
    glDisable(GL_SCISSOR_TEST);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(pixel(0, y), (y == 1 || y == 2) ? of_frame(red) : (rgba{0, 0, 0, 0})) << y;
    }
}

TEST_F(page_gl, a_clear_makes_every_pixel_clear_black)
{
    open_window(2, 2);
    upload(1, 1, {white});
    draw(0, 0, 2, 2, 1, 1);
    // No clear colour is set, so GL's default of zero in all four channels applies, alpha
    // included.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(pixel(x, y), (rgba{0, 0, 0, 0}));
        }
    }
}

TEST_F(page_gl, rows_replaced_in_place_show_at_the_next_draw)
{
    open_window(1, 3);
    upload(1, 3, {red, red, red});
    const std::vector<std::uint32_t> changed{blue};
    // Offset 0, 1 with size 1 x 1 replaces only the middle row; texture rows count from the first
    // one uploaded.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, changed.data());
    draw(0, 0, 1, 3, 1, 3);
    EXPECT_EQ(pixel(0, 0), of_frame(red));
    EXPECT_EQ(pixel(0, 1), of_frame(blue));
    EXPECT_EQ(pixel(0, 2), of_frame(red));
}

TEST_F(page_gl, blending_mixes_by_the_source_alpha)
{
    open_window(1, 1);
    upload(1, 1, {white});
    draw(0, 0, 1, 1, 1, 1);
    GLuint dim = 0;
    glGenTextures(1, &dim);
    glBindTexture(GL_TEXTURE_2D, dim);
    const std::vector<std::uint32_t> half_black{0x80000000U};
    // A 1 x 1 texture is its own full mipmap chain, so the default filters will do.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, half_black.data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw(0, 0, 1, 1, 1, 1);
    const rgba mixed = pixel(0, 0);
    // Alpha 0x80 is 128 / 255, so white keeps 255 * 127 / 255 = 127. The tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(mixed.r, 127, 1);
    EXPECT_EQ(mixed.r, mixed.g);
    EXPECT_EQ(mixed.g, mixed.b);
}

TEST_F(page_gl, a_strip_that_is_no_rectangle_is_refused)
{
    open_window(4, 4);
    upload(1, 1, {red});
    // The last corner is (3, 3) instead of (4, 4). The arrays are filled by hand because draw can
    // only build rectangles.
    vertices = {0, 0, 4, 0, 0, 4, 3, 3};
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    EXPECT_EQ(pixel(3, 3), (rgba{0, 0, 0, 0}));
}

TEST_F(page_gl, an_oversized_texture_is_refused_as_opengl_refuses_it)
{
    open_window(1, 1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // 1 << 20 is 1048576, far above the 16384 limit. Null data asks for storage only, so the size
    // alone causes the refusal.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1 << 20, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_NE(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 1 << 20, 1, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 0);
}

TEST_F(page_gl, the_largest_window_and_texture_are_told)
{
    open_window(3, 2);
    GLint dimensions[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
    EXPECT_EQ(dimensions[0], 16384);
    EXPECT_EQ(dimensions[1], 16384);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 3);
    EXPECT_EQ(viewport[3], 2);
    // A texture the size told is taken.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Width 16384 with a single row tests the limit itself while needing little memory.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, dimensions[0], 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(page_gl, glew_offers_no_extension)
{
    // Must come first: GLEW's function pointers are null before it runs, so the null checks below
    // would otherwise prove nothing.
    EXPECT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
    EXPECT_FALSE(glewIsSupported("GL_EXT_framebuffer_object"));
    // An absent extension leaves its entry point null, so callers must test it before calling.
    EXPECT_EQ(glBindFramebufferEXT, nullptr);
    EXPECT_EQ(glBlendFuncSeparateEXT, nullptr);
}

} // namespace
