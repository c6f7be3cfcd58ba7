// The page's OpenGL: a software rasteriser for what the display layer draws
// (textured rectangles through an orthographic projection, clears, a
// scissor, blending), into the window's back buffer. A canvas takes the
// buffer as it is: each pixel is the bytes red, green, blue, alpha.
//
// Everything runs on the window's thread, as OpenGL calls must; the state
// is one context record.
#include "runtime/platform/web/gl_drawable_web.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The largest texture and window side taken; bigger ones are refused as
// OpenGL refuses them (GL_INVALID_VALUE).
constexpr GLsizei largest_side = 16384;

using matrix = std::array<double, 16>; // column by column, as OpenGL keeps it

constexpr matrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A block that grows and is never given back, from malloc: a failure is a
// null, never an exception.
template <typename item> struct growing_block {
    item* items = nullptr;
    std::size_t capacity = 0;

    bool reserve(std::size_t count)
    {
        if (count <= capacity) {
            return true;
        }
        void* grown = std::realloc(items, count * sizeof(item));
        if (grown == nullptr) {
            return false;
        }
        items = static_cast<item*>(grown);
        capacity = count;
        return true;
    }
};

struct texture_record {
    bool in_use = false;
    GLsizei width = 0;
    GLsizei height = 0;
    // Red, green, blue, alpha bytes, row by row from the first row given.
    growing_block<std::uint32_t> texels;
    GLint mag_filter = GL_LINEAR;
    GLint min_filter = GL_NEAREST;
};

struct array_pointer {
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const GLvoid* pointer = nullptr;
};

struct rectangle {
    GLint x = 0;
    GLint y = 0;
    GLsizei width = 0;
    GLsizei height = 0;
};

// One texel source of a drawn pixel along one axis: the texel index, and
// for linear filtering the next one and its weight out of 256.
struct texel_step {
    std::int32_t first;
    std::int32_t second;
    std::uint32_t weight;
};

struct gl_context_record {
    GLenum error = GL_NO_ERROR;
    // Texture name n is entry n - 1; 0 names none. A deleted texture's
    // entry keeps its block for the next texture made there.
    growing_block<texture_record> textures;
    std::size_t texture_count = 0;
    GLuint bound_texture = 0;
    bool blend = false;
    bool scissor = false;
    bool texture_2d = false;
    bool vertex_array = false;
    bool texcoord_array = false;
    array_pointer vertices;
    array_pointer texcoords;
    GLenum matrix_mode = GL_MODELVIEW;
    matrix modelview = identity;
    matrix projection = identity;
    rectangle viewport;
    rectangle scissor_box;
    GLenum blend_source = GL_ONE;
    GLenum blend_destination = GL_ZERO;
    std::array<float, 4> colour{1.0F, 1.0F, 1.0F, 1.0F};
    GLenum cull_face = GL_BACK;
    // The window's back buffer, row by row from the top.
    GLsizei drawable_width = 0;
    GLsizei drawable_height = 0;
    growing_block<std::uint32_t> drawable;
    // Per-draw steps, kept so that a draw allocates only when it is wider
    // or higher than every one before.
    growing_block<texel_step> column_steps;
    growing_block<texel_step> row_steps;
};

gl_context_record gl;

void note_error(GLenum error)
{
    if (gl.error == GL_NO_ERROR) {
        gl.error = error;
    }
}

texture_record* bound_texture()
{
    const GLuint name = gl.bound_texture;
    if (name == 0 || name > gl.texture_count || !gl.textures.items[name - 1].in_use) {
        return nullptr;
    }
    return &gl.textures.items[name - 1];
}

matrix& current_matrix()
{
    return gl.matrix_mode == GL_PROJECTION ? gl.projection : gl.modelview;
}

// current = current x m, as every OpenGL matrix call multiplies.
void multiply_current(const matrix& m)
{
    matrix& c = current_matrix();
    matrix product{};
    for (std::size_t column = 0; column < 4; ++column) {
        for (std::size_t row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 4; ++k) {
                sum += c[k * 4 + row] * m[column * 4 + k];
            }
            product[column * 4 + row] = sum;
        }
    }
    c = product;
}

void set_capability(GLenum capability, bool on)
{
    switch (capability) {
    case GL_BLEND:
        gl.blend = on;
        break;
    case GL_SCISSOR_TEST:
        gl.scissor = on;
        break;
    case GL_TEXTURE_2D:
        gl.texture_2d = on;
        break;
    case GL_DEPTH_TEST:
    case GL_CULL_FACE:
    case GL_LIGHTING:
    case GL_COLOR_MATERIAL:
        // A flat drawing with no depth, no lights and no back faces: these
        // change nothing that is drawn here.
        break;
    default:
        note_error(GL_INVALID_ENUM);
    }
}

void set_client_state(GLenum array, bool on)
{
    if (array == GL_VERTEX_ARRAY) {
        gl.vertex_array = on;
    } else if (array == GL_TEXTURE_COORD_ARRAY) {
        gl.texcoord_array = on;
    } else {
        note_error(GL_INVALID_ENUM);
    }
}

// A texel from the upload's pixel format: GL_BGRA bytes are blue, green,
// red, alpha; GL_RGBA bytes are already in texel order.
std::uint32_t texel_of(std::uint32_t pixel, GLenum format)
{
    if (format == GL_RGBA) {
        return pixel;
    }
    return (pixel & 0xFF00FF00U) | (pixel >> 16 & 0xFFU) | (pixel & 0xFFU) << 16;
}

bool upload_format_supported(GLenum format, GLenum type)
{
    return (format == GL_BGRA || format == GL_RGBA) && type == GL_UNSIGNED_BYTE;
}

void copy_texels(texture_record& t, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                 const GLvoid* pixels)
{
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        std::uint32_t* out = t.texels.items + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(t.width) +
                             static_cast<std::size_t>(x);
        const std::uint8_t* in = source + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
        for (GLsizei column = 0; column < width; ++column) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, in + static_cast<std::size_t>(column) * 4, 4);
            out[column] = texel_of(pixel, format);
        }
    }
}

// An array of at least two numbers an entry, of either type a strip is
// drawn with.
void take_array_pointer(array_pointer& kept, const array_pointer& given)
{
    if (given.size < 2 || (given.type != GL_INT && given.type != GL_FLOAT)) {
        note_error(GL_INVALID_VALUE);
        return;
    }
    kept = given;
}

// A vertex array entry as two numbers.
void read_pair(const array_pointer& a, GLint index, double out[2])
{
    const std::size_t item = a.type == GL_INT ? sizeof(GLint) : sizeof(GLfloat);
    const std::size_t stride =
        a.stride != 0 ? static_cast<std::size_t>(a.stride) : item * static_cast<std::size_t>(a.size);
    const auto* at = static_cast<const std::uint8_t*>(a.pointer) + stride * static_cast<std::size_t>(index);
    for (std::size_t i = 0; i < 2; ++i) {
        if (a.type == GL_INT) {
            GLint value = 0;
            std::memcpy(&value, at + i * sizeof value, sizeof value);
            out[i] = value;
        } else {
            GLfloat value = 0;
            std::memcpy(&value, at + i * sizeof value, sizeof value);
            out[i] = value;
        }
    }
}

// A vertex through both matrices and the viewport: window coordinates,
// from the bottom-left corner.
void to_window(const double vertex[2], double out[2])
{
    const double in[4] = {vertex[0], vertex[1], 0.0, 1.0};
    double eye[4] = {};
    double clip[4] = {};
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t k = 0; k < 4; ++k) {
            eye[row] += gl.modelview[k * 4 + row] * in[k];
        }
    }
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t k = 0; k < 4; ++k) {
            clip[row] += gl.projection[k * 4 + row] * eye[k];
        }
    }
    const double w = clip[3] != 0.0 ? clip[3] : 1.0;
    const auto& v = gl.viewport;
    out[0] = v.x + (clip[0] / w + 1.0) * v.width / 2.0;
    out[1] = v.y + (clip[1] / w + 1.0) * v.height / 2.0;
}

// An axis-aligned rectangle in window coordinates with its texture
// coordinates at the edges: s follows x and t follows y.
struct window_rectangle {
    double x1, x2, y1, y2;
    double s1, s2, t1, t2;
};

// The four vertices of a strip as a rectangle; false when they make another
// shape, which the display layer never draws.
bool strip_rectangle(GLint first, window_rectangle& r)
{
    double position[4][2];
    double coordinate[4][2] = {};
    for (int i = 0; i < 4; ++i) {
        double vertex[2];
        read_pair(gl.vertices, first + i, vertex);
        to_window(vertex, position[i]);
        if (gl.texcoord_array && gl.texcoords.pointer != nullptr) {
            read_pair(gl.texcoords, first + i, coordinate[i]);
        }
    }
    // Strip order: v0 and v3 are opposite corners, v1 and v2 the others.
    const bool rows_first = position[0][1] == position[1][1] && position[2][1] == position[3][1] &&
                            position[0][0] == position[2][0] && position[1][0] == position[3][0];
    const bool columns_first = position[0][0] == position[1][0] && position[2][0] == position[3][0] &&
                               position[0][1] == position[2][1] && position[1][1] == position[3][1];
    if (!rows_first && !columns_first) {
        return false;
    }
    const int across = rows_first ? 1 : 2;
    r = {position[0][0],   position[across][0],   position[0][1],   position[3 - across][1],
         coordinate[0][0], coordinate[across][0], coordinate[0][1], coordinate[3 - across][1]};
    if (r.x2 < r.x1) {
        std::swap(r.x1, r.x2);
        std::swap(r.s1, r.s2);
    }
    if (r.y2 < r.y1) {
        std::swap(r.y1, r.y2);
        std::swap(r.t1, r.t2);
    }
    return true;
}

// The pixel columns (or rows) from first to end - 1 whose centres lie in
// [low, high), within the drawable and the scissor box.
void covered_span(double low, double high, GLint clip_first, GLint clip_end, GLint& first, GLint& end)
{
    first = std::max(clip_first, static_cast<GLint>(std::ceil(low - 0.5)));
    end = std::min(clip_end, static_cast<GLint>(std::ceil(high - 0.5)));
}

// The texel of each covered pixel along one axis: texture coordinate c1 at
// window coordinate p1 and c2 at p2, texture side size. False when there is
// no room for the steps.
bool fill_steps(growing_block<texel_step>& steps, GLint first, GLint end, double p1, double p2, double c1, double c2,
                GLsizei size, bool linear)
{
    if (!steps.reserve(static_cast<std::size_t>(end - first))) {
        return false;
    }
    const double per_pixel = p2 > p1 ? (c2 - c1) / (p2 - p1) : 0.0;
    for (GLint p = first; p < end; ++p) {
        const double at = (c1 + (p + 0.5 - p1) * per_pixel) * size - (linear ? 0.5 : 0.0);
        const double whole = std::floor(at);
        const auto index = static_cast<std::int32_t>(std::clamp(whole, -1.0, static_cast<double>(size)));
        texel_step& step = steps.items[p - first];
        step.first = std::clamp(index, 0, size - 1);
        step.second = std::clamp(index + 1, 0, size - 1);
        step.weight = linear ? static_cast<std::uint32_t>(std::lround((at - whole) * 256.0)) : 0;
    }
    return true;
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    if (weight == 0) {
        return a;
    }
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t ca = a >> shift & 0xFFU;
        const std::uint32_t cb = b >> shift & 0xFFU;
        out |= ((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
    }
    return out;
}

// The texture environment's modulation by the current colour, then the
// blend with the pixel already there.
std::uint32_t shade(std::uint32_t texel, std::uint32_t under)
{
    const auto& c = gl.colour;
    if (c[0] != 1.0F || c[1] != 1.0F || c[2] != 1.0F || c[3] != 1.0F) {
        std::uint32_t out = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const auto channel = static_cast<float>(texel >> (8 * i) & 0xFFU) * std::clamp(c[i], 0.0F, 1.0F);
            out |= static_cast<std::uint32_t>(std::lround(channel)) << (8 * i);
        }
        texel = out;
    }
    const std::uint32_t alpha = texel >> 24;
    if (!gl.blend || alpha == 255) {
        return texel;
    }
    if (gl.blend_source == GL_SRC_ALPHA && gl.blend_destination == GL_ONE_MINUS_SRC_ALPHA) {
        return mix(under, texel, alpha + (alpha >> 7));
    }
    return texel;
}

std::uint32_t colour_texel()
{
    std::uint32_t out = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        out |= static_cast<std::uint32_t>(std::lround(std::clamp(gl.colour[i], 0.0F, 1.0F) * 255.0F)) << (8 * i);
    }
    return out;
}

// The window rows from the top (the drawable's order) of window row y.
std::uint32_t* drawable_row(GLint y)
{
    return gl.drawable.items +
           static_cast<std::size_t>(gl.drawable_height - 1 - y) * static_cast<std::size_t>(gl.drawable_width);
}

struct pixel_span {
    GLint x_first, x_end, y_first, y_end;
};

// The drawable and, when on, the scissor box.
pixel_span clip_span()
{
    pixel_span s{0, gl.drawable_width, 0, gl.drawable_height};
    if (gl.scissor) {
        const auto& b = gl.scissor_box;
        s = {std::max(s.x_first, b.x), std::min(s.x_end, b.x + b.width), std::max(s.y_first, b.y),
             std::min(s.y_end, b.y + b.height)};
    }
    return s;
}

void draw_textured(const window_rectangle& r, const pixel_span& s, const texture_record& t)
{
    const double scale = (r.x2 - r.x1) / (std::abs(r.s2 - r.s1) * t.width + 1e-9);
    const bool linear = (scale >= 1.0 ? t.mag_filter : t.min_filter) == GL_LINEAR;
    // Window rows count from the bottom, texture rows from the first row
    // given, which the projection shows at the top.
    if (!fill_steps(gl.column_steps, s.x_first, s.x_end, r.x1, r.x2, r.s1, r.s2, t.width, linear) ||
        !fill_steps(gl.row_steps, s.y_first, s.y_end, r.y1, r.y2, r.t1, r.t2, t.height, linear)) {
        note_error(GL_OUT_OF_MEMORY);
        return;
    }
    const auto width = static_cast<std::size_t>(t.width);
    for (GLint y = s.y_first; y < s.y_end; ++y) {
        const texel_step& row = gl.row_steps.items[y - s.y_first];
        const std::uint32_t* upper = t.texels.items + static_cast<std::size_t>(row.first) * width;
        const std::uint32_t* lower = t.texels.items + static_cast<std::size_t>(row.second) * width;
        std::uint32_t* out = drawable_row(y);
        for (GLint x = s.x_first; x < s.x_end; ++x) {
            const texel_step& column = gl.column_steps.items[x - s.x_first];
            std::uint32_t texel = upper[column.first];
            if (linear) {
                texel = mix(mix(upper[column.first], upper[column.second], column.weight),
                            mix(lower[column.first], lower[column.second], column.weight), row.weight);
            }
            out[x] = shade(texel, out[x]);
        }
    }
}

void draw_flat(const pixel_span& s)
{
    const std::uint32_t texel = colour_texel();
    for (GLint y = s.y_first; y < s.y_end; ++y) {
        std::uint32_t* out = drawable_row(y);
        for (GLint x = s.x_first; x < s.x_end; ++x) {
            out[x] = shade(texel, out[x]);
        }
    }
}

void draw_rectangle(const window_rectangle& r)
{
    const pixel_span clip = clip_span();
    pixel_span s{};
    covered_span(r.x1, r.x2, clip.x_first, clip.x_end, s.x_first, s.x_end);
    covered_span(r.y1, r.y2, clip.y_first, clip.y_end, s.y_first, s.y_end);
    if (s.x_first >= s.x_end || s.y_first >= s.y_end) {
        return;
    }
    const texture_record* t = gl.texture_2d ? bound_texture() : nullptr;
    if (t != nullptr && t->width > 0 && t->height > 0 && gl.texcoord_array) {
        draw_textured(r, s, *t);
    } else {
        draw_flat(s);
    }
}

} // namespace

bool resize_gl_drawable(std::int32_t width, std::int32_t height)
{
    auto& g = gl;
    auto w = std::clamp(width, 0, largest_side);
    auto h = std::clamp(height, 0, largest_side);
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const bool room = g.drawable.reserve(count);
    if (!room) {
        w = 0;
        h = 0;
    } else if (count > 0) {
        std::memset(g.drawable.items, 0, count * sizeof(std::uint32_t));
    }
    g.drawable_width = w;
    g.drawable_height = h;
    g.viewport = {0, 0, w, h};
    g.scissor_box = {0, 0, w, h};
    return room;
}

const std::uint32_t* gl_drawable_pixels()
{
    return gl.drawable.items;
}

std::int32_t gl_drawable_width()
{
    return gl.drawable_width;
}

std::int32_t gl_drawable_height()
{
    return gl.drawable_height;
}

void reset_gl_context()
{
    auto& g = gl;
    for (std::size_t i = 0; i < g.texture_count; ++i) {
        std::free(g.textures.items[i].texels.items);
    }
    std::free(g.textures.items);
    std::free(g.drawable.items);
    std::free(g.column_steps.items);
    std::free(g.row_steps.items);
    g = gl_context_record{};
}

GLenum glGetError()
{
    const GLenum error = gl.error;
    gl.error = GL_NO_ERROR;
    return error;
}

const GLubyte* glGetString(GLenum name)
{
    switch (name) {
    case GL_VENDOR:
        return reinterpret_cast<const GLubyte*>("age-calculator");
    case GL_RENDERER:
        return reinterpret_cast<const GLubyte*>("page canvas, drawn in software");
    case GL_VERSION:
        return reinterpret_cast<const GLubyte*>("1.1");
    case GL_EXTENSIONS:
        return reinterpret_cast<const GLubyte*>("");
    default:
        note_error(GL_INVALID_ENUM);
        return nullptr;
    }
}

void glGetIntegerv(GLenum name, GLint* values)
{
    const auto& g = gl;
    switch (name) {
    case GL_MAX_TEXTURE_SIZE:
        values[0] = largest_side;
        break;
    case GL_MAX_VIEWPORT_DIMS:
        values[0] = largest_side;
        values[1] = largest_side;
        break;
    case GL_VIEWPORT:
        values[0] = g.viewport.x;
        values[1] = g.viewport.y;
        values[2] = g.viewport.width;
        values[3] = g.viewport.height;
        break;
    default:
        note_error(GL_INVALID_ENUM);
    }
}

void glEnable(GLenum capability)
{
    set_capability(capability, true);
}

void glDisable(GLenum capability)
{
    set_capability(capability, false);
}

void glEnableClientState(GLenum array)
{
    set_client_state(array, true);
}

void glDisableClientState(GLenum array)
{
    set_client_state(array, false);
}

void glBlendFunc(GLenum source, GLenum destination)
{
    gl.blend_source = source;
    gl.blend_destination = destination;
}

void glCullFace(GLenum face)
{
    gl.cull_face = face;
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)
{
    gl.colour = {red, green, blue, alpha};
}

void glMatrixMode(GLenum mode)
{
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION) {
        note_error(GL_INVALID_ENUM);
        return;
    }
    gl.matrix_mode = mode;
}

void glLoadIdentity()
{
    current_matrix() = identity;
}

void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_value, GLdouble far_value)
{
    if (left == right || bottom == top || near_value == far_value) {
        note_error(GL_INVALID_VALUE);
        return;
    }
    matrix m = identity;
    m[0] = 2.0 / (right - left);
    m[5] = 2.0 / (top - bottom);
    m[10] = -2.0 / (far_value - near_value);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far_value + near_value) / (far_value - near_value);
    multiply_current(m);
}

void glScalef(GLfloat x, GLfloat y, GLfloat z)
{
    matrix m = identity;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    multiply_current(m);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    matrix m = identity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    multiply_current(m);
}

void glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (width < 0 || height < 0) {
        note_error(GL_INVALID_VALUE);
        return;
    }
    gl.viewport = {x, y, width, height};
}

void glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (width < 0 || height < 0) {
        note_error(GL_INVALID_VALUE);
        return;
    }
    gl.scissor_box = {x, y, width, height};
}

void glGenTextures(GLsizei count, GLuint* names)
{
    auto& g = gl;
    for (GLsizei i = 0; i < count; ++i) {
        std::size_t free = 0;
        while (free < g.texture_count && g.textures.items[free].in_use) {
            ++free;
        }
        if (free == g.texture_count) {
            if (!g.textures.reserve(g.texture_count + 1)) {
                names[i] = 0;
                note_error(GL_OUT_OF_MEMORY);
                continue;
            }
            g.textures.items[g.texture_count++] = texture_record{};
        }
        texture_record& t = g.textures.items[free];
        t = texture_record{true, 0, 0, t.texels};
        names[i] = static_cast<GLuint>(free + 1);
    }
}

void glDeleteTextures(GLsizei count, const GLuint* names)
{
    auto& g = gl;
    for (GLsizei i = 0; i < count; ++i) {
        const GLuint name = names[i];
        if (name == 0 || name > g.texture_count) {
            continue;
        }
        texture_record& t = g.textures.items[name - 1];
        t = texture_record{false, 0, 0, t.texels};
        if (g.bound_texture == name) {
            g.bound_texture = 0;
        }
    }
}

void glBindTexture(GLenum target, GLuint name)
{
    if (target != GL_TEXTURE_2D) {
        note_error(GL_INVALID_ENUM);
        return;
    }
    gl.bound_texture = name;
}

void glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border, GLenum format,
                  GLenum type, const GLvoid* pixels)
{
    texture_record* t = bound_texture();
    if (target != GL_TEXTURE_2D || !upload_format_supported(format, type)) {
        note_error(GL_INVALID_ENUM);
        return;
    }
    if (t == nullptr || level != 0 || border != 0 || width < 0 || height < 0 || width > largest_side ||
        height > largest_side) {
        note_error(t == nullptr ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!t->texels.reserve(count)) {
        t->width = 0;
        t->height = 0;
        note_error(GL_OUT_OF_MEMORY);
        return;
    }
    if (count > 0) {
        std::memset(t->texels.items, 0, count * sizeof(std::uint32_t));
    }
    t->width = width;
    t->height = height;
    if (pixels != nullptr) {
        copy_texels(*t, 0, 0, width, height, format, pixels);
    }
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const GLvoid* pixels)
{
    texture_record* t = bound_texture();
    if (target != GL_TEXTURE_2D || !upload_format_supported(format, type)) {
        note_error(GL_INVALID_ENUM);
        return;
    }
    if (t == nullptr || level != 0 || x < 0 || y < 0 || width < 0 || height < 0 || x + width > t->width ||
        y + height > t->height || pixels == nullptr) {
        note_error(t == nullptr ? GL_INVALID_OPERATION : GL_INVALID_VALUE);
        return;
    }
    copy_texels(*t, x, y, width, height, format, pixels);
}

void glTexParameteri(GLenum target, GLenum name, GLint value)
{
    texture_record* t = bound_texture();
    if (target != GL_TEXTURE_2D || t == nullptr) {
        note_error(target != GL_TEXTURE_2D ? GL_INVALID_ENUM : GL_INVALID_OPERATION);
        return;
    }
    if (name == GL_TEXTURE_MAG_FILTER) {
        t->mag_filter = value;
    } else if (name == GL_TEXTURE_MIN_FILTER) {
        t->min_filter = value;
    }
    // Coordinates never leave the edges here: every wrap mode is clamping.
}

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    take_array_pointer(gl.vertices, {size, type, stride, pointer});
}

void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer)
{
    take_array_pointer(gl.texcoords, {size, type, stride, pointer});
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    window_rectangle r{};
    if (mode != GL_TRIANGLE_STRIP || count != 4 || !gl.vertex_array || gl.vertices.pointer == nullptr ||
        !strip_rectangle(first, r)) {
        note_error(GL_INVALID_OPERATION);
        return;
    }
    draw_rectangle(r);
}

void glClear(GLbitfield mask)
{
    if ((mask & GL_COLOR_BUFFER_BIT) == 0) {
        return;
    }
    // The clear colour is never changed from black, clear.
    const pixel_span s = clip_span();
    for (GLint y = s.y_first; y < s.y_end; ++y) {
        std::uint32_t* out = drawable_row(y);
        std::fill(out + s.x_first, out + s.x_end, 0U);
    }
}

GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* pixels)
{
    glTexImage2D(target, 0, internal_format, width, height, 0, format, type, pixels);
    return static_cast<GLint>(glGetError());
}

void (*glBindFramebufferEXT)(GLenum, GLuint) = nullptr;
void (*glDeleteFramebuffersEXT)(GLsizei, const GLuint*) = nullptr;
void (*glBlendFuncSeparateEXT)(GLenum, GLenum, GLenum, GLenum) = nullptr;

GLenum glewInit()
{
    return GLEW_OK;
}

GLboolean glewIsSupported(const char*)
{
    return 0;
}

const GLubyte* glewGetErrorString(GLenum)
{
    return reinterpret_cast<const GLubyte*>("No error");
}
