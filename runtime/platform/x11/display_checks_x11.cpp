#include "runtime/platform/x11/display_checks_x11.h"

#include "runtime/platform/descriptors.h"
#include "runtime/platform/error_lines.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t caught_text_bytes = 1024;
// freeglut's option that names the display.
constexpr const char* display_option = "-display";

// Closing the connection of a GL check would unload the GL driver it loaded,
// and the window would load it anew (slower, and a leak check could no
// longer tell the driver's blocks by their code). Main thread only.
struct gl_check_record {
    Display* display = nullptr;
};

gl_check_record gl_check;

// The server's reason as one clause: its lines and runs of blanks become
// single spaces, without a closing full stop.
void copy_as_clause(const char* reason, char* out, std::int32_t size)
{
    std::string clause;
    for (const char* c = reason; *c != '\0'; ++c) {
        const bool blank = *c == ' ' || *c == '\n' || *c == '\r' || *c == '\t';
        if (!blank) {
            clause += *c;
        } else if (!clause.empty() && clause.back() != ' ') {
            clause += ' ';
        }
    }
    while (!clause.empty() && (clause.back() == ' ' || clause.back() == '.')) {
        clause.pop_back();
    }
    std::snprintf(out, static_cast<std::size_t>(size), "%s", clause.c_str());
}

// Whether the screen's GL works with a context that renders directly: with
// no driver loaded the GL library falls back to indirect rendering, which
// servers refuse by default.
bool renders_directly(Display* display, XVisualInfo* visual)
{
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    // The refusal comes as a protocol error, which the connection's error
    // handler ignores.
    XSync(display, False);
    const bool direct = context != nullptr && glXIsDirect(display, context) == True;
    if (context != nullptr) {
        glXDestroyContext(display, context);
    }
    return direct;
}

std::string gl_lack(Display* display)
{
    const std::string name = DisplayString(display);
    const std::string no_driver = "no GL driver could be loaded for direct rendering on the X display '";
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (XQueryExtension(display, "GLX", &opcode, &first_event, &first_error) == False) {
        return "the X display '" + name + "' has no GLX extension";
    }
    // The GL library answers for the display only through a driver.
    int major = 0;
    int minor = 0;
    if (glXQueryVersion(display, &major, &minor) == False) {
        return no_driver + name + "'";
    }
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (visual == nullptr) {
        return "the X display '" + name + "' has no visual with RGBA colour, double buffering and a depth buffer";
    }
    const bool direct = renders_directly(display, visual);
    XFree(visual);
    if (!direct) {
        return no_driver + name + "'";
    }
    return {};
}

// Caught lines that were no reason after all go where they were meant to.
void pass_on(const char* caught)
{
    if (caught[0] != '\0') {
        error_line("%s", caught);
    }
}

} // namespace

bool x_display_available(char* refusal, std::int32_t size)
{
    if (size > 0) {
        refusal[0] = '\0';
    }
    error_capture capture;
    const bool caught = begin_error_capture(capture);
    Display* display = XOpenDisplay(nullptr);
    char text[caught_text_bytes] = "";
    if (caught) {
        end_error_capture(capture, text, caught_text_bytes);
    }
    if (display == nullptr) {
        copy_as_clause(text, refusal, size);
        return false;
    }
    XCloseDisplay(display);
    pass_on(text);
    return true;
}

const char* x_display_name()
{
    return std::getenv("DISPLAY");
}

void take_display_option_x11(int argc, char** argv)
{
    const char* named = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], display_option) == 0) {
            named = argv[++i];
        }
    }
    if (named != nullptr) {
        setenv("DISPLAY", named, 1);
    }
}

bool describe_gl_failure_x11(char* text, std::int32_t size, bool catch_library_lines)
{
    release_gl_check_x11();
    error_capture capture;
    const bool caught = catch_library_lines && begin_error_capture(capture);
    Display* display = XOpenDisplay(nullptr);
    const std::string lack = display != nullptr ? gl_lack(display) : std::string();
    gl_check.display = display;
    char library_lines[caught_text_bytes] = "";
    if (caught) {
        end_error_capture(capture, library_lines, caught_text_bytes);
    }
    if (lack.empty()) {
        pass_on(library_lines);
        return false;
    }
    std::snprintf(text, static_cast<std::size_t>(size), "%s", lack.c_str());
    return true;
}

void release_gl_check_x11()
{
    auto& g = gl_check;
    if (g.display != nullptr) {
        XCloseDisplay(g.display);
        g.display = nullptr;
    }
}
