// Heap allocations and time per presented row frame (16 rows of a 640 x 400
// frame) for ways of putting rows on the screen: the texture upload, clear,
// textured quad and GLX_MESA_copy_sub_buffer of the presentation, without
// the clear or the quad, through a pixel-unpack buffer or a vertex buffer,
// a framebuffer blit instead of the quad, and XPutImage with no GL at all.
// Run under bench's allocation counter:
//   AGE_ALLOC_COUNTS=FILE LD_PRELOAD=libage_alloc_counter.so gl_row_paths VARIANT
// with FILE a file of at least 8 KiB; VARIANT is a sum of the bits in frame().
#include "bench/alloc_counts.h"

#include <GL/glew.h>
// After GLEW, which must come before every other GL header.
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

// Times and counts one drawing path per run, picked by the bits of variant. main() maps the shared
// counter file, makes a GLUT window and sets up the objects the paths use, then calls frame() for
// rows 0 to 24 in turn: warm-up passes, a counted pass and a timed pass. All paths show the same
// pixels array, and frame() relies on the current GL context and the bindings main() leaves
// behind.
static alloc_counts* counts;
static std::uint32_t pixels[640 * 400];
static GLuint tex, pbo, vbo;
static int variant;
static GLint vertices[8] = {0, 0, 640, 0, 0, 400, 640, 400};
// The vertices at y = 400 get t = 0, so texture row 0, the top row of the frame, lands at the top
// of the window.
static float texcoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
static void (*copy_sub)(Display*, GLXDrawable, int, int, int, int);

static XImage* ximage;
static GC gc;
static GLuint fbo;
// Inverts one row in pixels, then sends it by the chosen path. Bit 64 is tested before 128, and
// both return early, so bits 1, 2, 4 and 16 change nothing there.
static void frame(int row)
{
    // Row 1 covers pixels 10240 to 20479. The flip leaves the top byte alone, and a second flip of
    // the same row restores it.
    for (int i = row * 16 * 640; i < (row + 1) * 16 * 640; ++i)
        pixels[i] ^= 0x00FFFFFF;
    const int first = row * 16, count = 16;
    if (variant & 64) {
        Display* d = glXGetCurrentDisplay();
        XPutImage(d, glXGetCurrentDrawable(), gc, ximage, 0, first, 0, first, 640, count);
        // XSync waits until the server has handled the request, so its time counts too; XFlush
        // only sends it.
        if (variant & 256)
            XSync(d, False);
        else
            XFlush(d);
        return;
    }
    if (variant & 128) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, 640, count, GL_BGRA, GL_UNSIGNED_BYTE, pixels + first * 640);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // texture row 0 is the top row of the frame; window y counts from the bottom
        glBlitFramebuffer(0, first, 640, first + count, 0, 400 - first, 640, 400 - first - count, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        // The copy takes its lower edge from the bottom of the window: row 0 gives y = 384, row 24
        // gives y = 0.
        copy_sub(glXGetCurrentDisplay(), glXGetCurrentDrawable(), 0, 400 - first - count, 640, count);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    if (variant & 1) { // PBO upload
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
        glBufferSubData(GL_PIXEL_UNPACK_BUFFER, first * 640 * 4, count * 640 * 4, pixels + first * 640);
        // With an unpack buffer bound, the last argument is a byte offset into it: 40960 for row
        // 1.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, 640, count, GL_BGRA, GL_UNSIGNED_BYTE,
                        (void*)(uintptr_t)(first * 640 * 4));
        // Left bound, the buffer would make later uploads read their pointers as offsets.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, 640, count, GL_BGRA, GL_UNSIGNED_BYTE, pixels + first * 640);
    }
    glEnable(GL_SCISSOR_TEST);
    // The quad and the clear span the whole window; the scissor cuts both down to the 16 lines of
    // this row.
    glScissor(0, 400 - first - count, 640, count);
    if (!(variant & 2))
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!(variant & 4))
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_SCISSOR_TEST);
    if (variant & 16)
        glFinish();
    copy_sub(glXGetCurrentDisplay(), glXGetCurrentDrawable(), 0, 400 - first - count, 640, count);
}

int main(int argc, char** argv)
{
    variant = argc > 1 ? atoi(argv[1]) : 0;
    const char* name = getenv("AGE_ALLOC_COUNTS");
    int fd = open(name, O_RDWR);
    counts = (alloc_counts*)mmap(nullptr, sizeof(alloc_counts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | (variant & 32 ? 0 : GLUT_DEPTH));
    glutInitWindowSize(640, 400);
    glutCreateWindow("exp");
    // freeglut stops with an error when a window has no display callback; the drawing itself is
    // done by frame().
    glutDisplayFunc([] {});
    glewInit();
    copy_sub = (decltype(copy_sub))glXGetProcAddress((const GLubyte*)"glXCopySubBufferMESA");
    glViewport(0, 0, 640, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel with the origin at the bottom left, so vertices holds window pixels.
    glOrtho(0, 640, 0, 400, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 640, 400, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The default minifying filter needs mipmaps, and only level 0 exists; without this the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (variant & 8) {
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices + sizeof texcoords, nullptr, GL_STATIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
        glBufferSubData(GL_ARRAY_BUFFER, sizeof vertices, sizeof texcoords, texcoords);
        glVertexPointer(2, GL_INT, 0, nullptr);
        // With the vertex buffer bound this is an offset: the coordinates start after the 32 bytes
        // of vertices.
        glTexCoordPointer(2, GL_FLOAT, 0, (void*)sizeof vertices);
    } else {
        glVertexPointer(2, GL_INT, 0, vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    }
    if (variant & 1) {
        glGenBuffers(1, &pbo);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, sizeof pixels, pixels, GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    {
        Display* d = glXGetCurrentDisplay();
        XWindowAttributes a;
        XGetWindowAttributes(d, glXGetCurrentDrawable(), &a);
        // The image refers to pixels without copying, so XPutImage sends what frame() has just
        // flipped.
        ximage = XCreateImage(d, a.visual, static_cast<unsigned int>(a.depth), ZPixmap, 0, (char*)pixels, 640, 400, 32,
                              640 * 4);
        gc = XCreateGC(d, glXGetCurrentDrawable(), 0, nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        printf("visual depth %d\n", a.depth);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glutSwapBuffers();
    glutSwapBuffers();
    // Two passes over the 25 rows keep first-use allocations out of the counts.
    for (int i = 0; i < 50; ++i) {
        glutMainLoopEvent();
        frame(i % 25);
        usleep(2000);
    }
    std::uint64_t c0 = counts->count, b0 = counts->bytes;
    // Allocations made in glutMainLoopEvent() fall between the two readings as well.
    for (int i = 0; i < 200; ++i) {
        glutMainLoopEvent();
        frame(i % 25);
        usleep(2000);
    }
    std::uint64_t c1 = counts->count, b1 = counts->bytes;
    auto t0 = std::chrono::steady_clock::now();
    // No event handling or sleep here, so the time is that of frame() alone, including its pixel
    // flip.
    for (int i = 0; i < 200; ++i)
        frame(i % 25);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 200;
    printf("variant %2d: %.2f allocations, %.0f bytes per frame, %.0f us per frame\n", variant,
           static_cast<double>(c1 - c0) / 200.0, static_cast<double>(b1 - b0) / 200.0, us);
    return 0;
}
