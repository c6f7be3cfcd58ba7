// The page's freeglut: one window, shown on the page's canvas. Its event
// loop step hands the page's queued events to the callbacks in the order
// they came (keys as freeglut delivers them on X11, the window events the
// runtime takes itself straight to its handler, which is the same order the
// X11 backend keeps), carries out a new size, and runs a posted redisplay.
// A swap puts the whole back buffer on the page.
//
// Window's thread only, like freeglut.
#include "runtime/platform/lock_publication.h"
#include "runtime/platform/web/gl_drawable_web.h"
#include "runtime/platform/web/page_link_web.h"
#include "runtime/platform/web/page_screen_web.h"

#include <GL/freeglut.h>
#include <cstdio>
#include <string>

namespace {

// freeglut's size of a window nobody gave one.
constexpr int default_window_side = 300;

struct glut_record {
    void (*display)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    void (*keyboard)(unsigned char, int, int) = nullptr;
    void (*keyboard_up)(unsigned char, int, int) = nullptr;
    void (*special)(int, int, int) = nullptr;
    void (*special_up)(int, int, int) = nullptr;
    void (*mouse)(int, int, int, int) = nullptr;
    void (*motion)(int, int) = nullptr;
    void (*passive_motion)(int, int) = nullptr;
    void (*mouse_wheel)(int, int, int, int) = nullptr;
    void (*error)(const char*, va_list) = nullptr;
    unsigned int display_mode = GLUT_RGBA;
    int initial_width = default_window_side;
    int initial_height = default_window_side;
    // The window exists (there is only one: the page's canvas).
    bool created = false;
    int width = 0;
    int height = 0;
    // A new size waits for the next round of the event loop, which
    // reshapes and redraws, as freeglut does once the window system has
    // carried the size out.
    bool size_due = false;
    int due_width = 0;
    int due_height = 0;
    bool redisplay_due = false;
};

glut_record glut;

// freeglut's error path, with its callback or its way of ending.
void glut_error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (glut.error != nullptr) {
        glut.error(format, arguments);
    } else {
        std::vfprintf(stderr, format, arguments);
        std::fputc('\n', stderr);
    }
    va_end(arguments);
}

// An X11 window's name is Latin-1; the page's title is UTF-8.
std::string utf8_of_latin1(const char* text)
{
    std::string utf8;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        const auto byte = static_cast<std::uint8_t>(*c);
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            utf8 += static_cast<char>(0xC0 | byte >> 6);
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

void take_size(int width, int height)
{
    auto& g = glut;
    if (!resize_gl_drawable(width, height)) {
        glut_error("no memory for a %d x %d window", width, height);
    }
    g.width = gl_drawable_width();
    g.height = gl_drawable_height();
    if (g.reshape != nullptr) {
        g.reshape(g.width, g.height);
    }
    g.redisplay_due = true;
}

void deliver_character(const page_event& e)
{
    const auto character = static_cast<unsigned char>(e.a);
    const auto callback = e.b != 0 ? glut.keyboard : glut.keyboard_up;
    if (callback != nullptr) {
        callback(character, 0, 0);
    }
}

void deliver_special_key(const page_event& e)
{
    const auto callback = e.b != 0 ? glut.special : glut.special_up;
    if (callback != nullptr) {
        callback(e.a, 0, 0);
    }
}

void deliver_window_event(const page_event& e)
{
    const window_event_function handler = page_link.window_event_handler;
    if (handler != nullptr) {
        handler(e.a, e.b, e.c);
    }
}

// The lock toggles the page's keys reported, published for the pacing
// thread, which a change wakes.
void deliver_locks(const page_event& e)
{
    publish_lock_toggles(static_cast<std::uint32_t>(e.a));
}

void deliver(const page_event& e)
{
    switch (e.kind) {
    case page_event_kind::character:
        deliver_character(e);
        break;
    case page_event_kind::special_key:
        deliver_special_key(e);
        break;
    case page_event_kind::window_event:
        deliver_window_event(e);
        break;
    case page_event_kind::locks:
        deliver_locks(e);
        break;
    case page_event_kind::resize:
        glut.size_due = true;
        glut.due_width = e.a;
        glut.due_height = e.b;
        break;
    }
}

} // namespace

void glutInit(int*, char**)
{
    glut = glut_record{};
}

void glutInitDisplayMode(unsigned int mode)
{
    glut.display_mode = mode;
}

void glutInitWindowSize(int width, int height)
{
    glut.initial_width = width;
    glut.initial_height = height;
}

void glutInitWindowPosition(int, int)
{
    // The canvas stays where the page lays it out.
}

void glutInitErrorFunc(void (*callback)(const char* format, va_list arguments))
{
    glut.error = callback;
}

int glutGet(GLenum query)
{
    switch (query) {
    case GLUT_DISPLAY_MODE_POSSIBLE:
        // Colour, double buffering and depth: a canvas and a back buffer.
        return 1;
    case GLUT_WINDOW_WIDTH:
        return glut.width;
    case GLUT_WINDOW_HEIGHT:
        return glut.height;
    default:
        return 0;
    }
}

int glutCreateWindow(const char* title)
{
    auto& g = glut;
    g.created = true;
    g.size_due = true;
    g.due_width = g.initial_width;
    g.due_height = g.initial_height;
    glutSetWindowTitle(title);
    return 1;
}

void glutSetWindowTitle(const char* title)
{
    set_page_title(utf8_of_latin1(title).c_str());
}

void glutReshapeWindow(int width, int height)
{
    auto& g = glut;
    g.size_due = true;
    g.due_width = width;
    g.due_height = height;
}

void glutPostRedisplay()
{
    glut.redisplay_due = true;
}

void glutSwapBuffers()
{
    const std::int32_t height = gl_drawable_height();
    present_on_page(gl_drawable_pixels(), gl_drawable_width(), height, 0, height);
}

void glutMainLoopEvent()
{
    auto& g = glut;
    if (!g.created) {
        return;
    }
    page_event e{};
    while (take_page_event(e)) {
        deliver(e);
    }
    if (g.size_due) {
        g.size_due = false;
        take_size(g.due_width, g.due_height);
    }
    if (g.redisplay_due) {
        g.redisplay_due = false;
        if (g.display != nullptr) {
            g.display();
        }
    }
}

void glutDisplayFunc(void (*callback)())
{
    glut.display = callback;
}

void glutReshapeFunc(void (*callback)(int, int))
{
    glut.reshape = callback;
}

void glutKeyboardFunc(void (*callback)(unsigned char, int, int))
{
    glut.keyboard = callback;
}

void glutKeyboardUpFunc(void (*callback)(unsigned char, int, int))
{
    glut.keyboard_up = callback;
}

void glutSpecialFunc(void (*callback)(int, int, int))
{
    glut.special = callback;
}

void glutSpecialUpFunc(void (*callback)(int, int, int))
{
    glut.special_up = callback;
}

void glutMouseFunc(void (*callback)(int, int, int, int))
{
    glut.mouse = callback;
}

void glutMotionFunc(void (*callback)(int, int))
{
    glut.motion = callback;
}

void glutPassiveMotionFunc(void (*callback)(int, int))
{
    glut.passive_motion = callback;
}

void glutMouseWheelFunc(void (*callback)(int, int, int, int))
{
    glut.mouse_wheel = callback;
}
