// GLU as the page provides it: the scaled-mipmap upload, which the display
// layer falls back to for a texture size OpenGL refuses.
#pragma once

#include <GL/gl.h>

// The page's OpenGL takes a texture of any size it can hold, so the
// picture is uploaded as it is (level 0); 0, or the OpenGL error.
GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* pixels);
