// OpenGL 1.1 as the page provides it: the part the display layer draws
// with (textures, the two matrices, vertex and texture-coordinate arrays, a
// scissor, blending), rasterised in software into the window's back buffer,
// which the window library puts on the page's canvas. Numbers are
// OpenGL's own.
#pragma once

#include <cstdint>

using GLenum = unsigned int;
using GLbitfield = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLboolean = unsigned char;
using GLubyte = unsigned char;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLvoid = void;

constexpr GLenum GL_NO_ERROR = 0;
constexpr GLenum GL_INVALID_ENUM = 0x0500;
constexpr GLenum GL_INVALID_VALUE = 0x0501;
constexpr GLenum GL_INVALID_OPERATION = 0x0502;
constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;

// The masks are separate bits, so one glClear call can take both: 0x4000 | 0x0100 is 0x4100.
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
constexpr GLenum GL_BACK = 0x0405;

constexpr GLenum GL_CULL_FACE = 0x0B44;
constexpr GLenum GL_LIGHTING = 0x0B50;
constexpr GLenum GL_COLOR_MATERIAL = 0x0B57;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_BLEND = 0x0BE2;
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;

constexpr GLenum GL_VIEWPORT = 0x0BA2;
constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
constexpr GLenum GL_MAX_VIEWPORT_DIMS = 0x0D3A;

constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_INT = 0x1404;
constexpr GLenum GL_FLOAT = 0x1406;

constexpr GLenum GL_MODELVIEW = 0x1700;
constexpr GLenum GL_PROJECTION = 0x1701;

constexpr GLenum GL_RGBA = 0x1908;
// With GL_UNSIGNED_BYTE the bytes lie blue, green, red, alpha, which a little-endian 32-bit word
// reads as 0xAARRGGBB.
constexpr GLenum GL_BGRA = 0x80E1;

constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_EXTENSIONS = 0x1F03;

constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_CLAMP_TO_EDGE = 0x812F;

constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
// Paired with the next factor this is ordinary transparency: a source of 1.0 at alpha 0.25 over
// 0.0 gives 0.25.
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;

constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
constexpr GLenum GL_TEXTURE_COORD_ARRAY = 0x8078;

// By OpenGL's rule reading the error also clears it, so keep the result if it is needed twice.
GLenum glGetError();
const GLubyte* glGetString(GLenum name);
// The name decides how many values are written, and the caller's array must have room: four for
// GL_VIEWPORT, two for GL_MAX_VIEWPORT_DIMS.
void glGetIntegerv(GLenum name, GLint* values);

void glEnable(GLenum capability);
void glDisable(GLenum capability);
void glEnableClientState(GLenum array);
void glDisableClientState(GLenum array);
void glBlendFunc(GLenum source, GLenum destination);
void glCullFace(GLenum face);
void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);

void glMatrixMode(GLenum mode);
void glLoadIdentity();
// Multiplies the current matrix, so glLoadIdentity has to come first. With bottom 480 and top 0, y
// runs downwards: y = 120 lands at 1 - 240/480 = 0.5.
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_value, GLdouble far_value);
// The transform given last reaches the vertex first: glTranslatef by 10, then glScalef by 2, takes
// x = 3 to 16.
void glScalef(GLfloat x, GLfloat y, GLfloat z);
void glTranslatef(GLfloat x, GLfloat y, GLfloat z);
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
// y counts from the window's lower edge: in a height of 480, a box 100 high starting 20 below the
// top needs y = 360.
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height);

void glGenTextures(GLsizei count, GLuint* names);
void glDeleteTextures(GLsizei count, const GLuint* names);
void glBindTexture(GLenum target, GLuint name);
// Null pixels reserve the storage without filling it; glTexSubImage2D can fill it later.
void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels);
void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                     GLenum type, const GLvoid* pixels);
void glTexParameteri(GLenum target, GLenum name, GLint value);

// The pointer is kept, not the data, so the array must outlive the glDrawArrays calls that read
// it. A stride of 0 means tightly packed.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
// A strip of n vertices gives n - 2 triangles, so four make a rectangle.
void glDrawArrays(GLenum mode, GLint first, GLsizei count);
void glClear(GLbitfield mask);
