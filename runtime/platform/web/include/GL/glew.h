// GLEW as the page provides it: there is nothing to load, and no
// extension. The extension entry points stay null, as GLEW leaves those of
// an extension the driver lacks.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

constexpr GLenum GLEW_OK = 0;

constexpr GLenum GL_FRAMEBUFFER_EXT = 0x8D40;

GLenum glewInit();
GLboolean glewIsSupported(const char* name);
const GLubyte* glewGetErrorString(GLenum error);

extern void (*glBindFramebufferEXT)(GLenum target, GLuint framebuffer);
extern void (*glDeleteFramebuffersEXT)(GLsizei count, const GLuint* framebuffers);
extern void (*glBlendFuncSeparateEXT)(GLenum source_rgb, GLenum destination_rgb, GLenum source_alpha,
                                      GLenum destination_alpha);
