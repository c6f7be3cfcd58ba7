#include "runtime/display/window.h"

#include "runtime/base/key_codes.h"
#include "runtime/base/record_reset.h"
#include "runtime/base/runtime_alloc.h"
#include "runtime/base/settings.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/gl_state.h"
#include "runtime/display/mouse_events.h"
#include "runtime/display/window_keys.h"
#include "runtime/fonts/glyph_data.h"
#include "runtime/platform/error_lines.h"
#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/message_box.h"
#include "runtime/platform/platform.h"

#include <GL/glew.h>
// After GLEW, which must come before every other GL header.
#include <GL/freeglut.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

window_record window;

namespace {

// RGBA, double buffering and a depth buffer.
constexpr unsigned int window_display_mode = GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH;
static_assert(window_display_mode == 18);

// The special-key numbers the window callbacks translate are freeglut's.
static_assert(glut_key_f1 == GLUT_KEY_F1 && glut_key_f10 == GLUT_KEY_F10 && glut_key_f11 == GLUT_KEY_F11 &&
              glut_key_f12 == GLUT_KEY_F12);
static_assert(glut_key_left == GLUT_KEY_LEFT && glut_key_up == GLUT_KEY_UP && glut_key_right == GLUT_KEY_RIGHT &&
              glut_key_down == GLUT_KEY_DOWN);
static_assert(glut_key_page_up == GLUT_KEY_PAGE_UP && glut_key_page_down == GLUT_KEY_PAGE_DOWN &&
              glut_key_home == GLUT_KEY_HOME && glut_key_end == GLUT_KEY_END && glut_key_insert == GLUT_KEY_INSERT);
static_assert(glut_key_shift_l == GLUT_KEY_SHIFT_L && glut_key_shift_r == GLUT_KEY_SHIFT_R &&
              glut_key_ctrl_l == GLUT_KEY_CTRL_L && glut_key_ctrl_r == GLUT_KEY_CTRL_R &&
              glut_key_alt_l == GLUT_KEY_ALT_L && glut_key_alt_r == GLUT_KEY_ALT_R);

// Screen text (code page 437 bytes) as UTF-8, for the desktop.
std::string utf8_of_screen_text(const char* text)
{
    std::string utf8;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<std::uint8_t>(*c);
        const std::uint32_t code = byte < 0x80 ? byte : codepage_to_unicode[byte];
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// Thin key callbacks: freeglut's arguments become the runtime's: a
// character as it is, a special key as its runtime key code (one the runtime
// has no key for is not handed on). A held Pause key or close request that
// came before this key is handed on first, one that came before the next
// event right after.
void deliver_key(void (*hook)(std::int32_t, std::int32_t), std::int32_t key, std::int32_t down)
{
    platform.deliver_window_events(true);
    hook(key, down);
    platform.deliver_window_events(false);
}

void deliver_special_key(int glut_key, std::int32_t down)
{
    const std::int32_t code = key_code_of_glut_special(glut_key);
    if (code != 0) {
        deliver_key(layer_hooks.special_key, code, down);
    }
}

void on_key_char_down(unsigned char character, int, int)
{
    deliver_key(layer_hooks.key_char, character & 255, 1);
}

void on_key_char_up(unsigned char character, int, int)
{
    deliver_key(layer_hooks.key_char, character & 255, 0);
}

void on_special_down(int glut_key, int, int)
{
    deliver_special_key(glut_key, 1);
}

void on_special_up(int glut_key, int, int)
{
    deliver_special_key(glut_key, 0);
}

// Full screen that ended by itself is left as the key leaves it: the window
// goes back to the frame's size at the next display callback.
void follow_full_screen_end()
{
    auto& w = window;
    if (w.full_screen_mode.load() != 0 || w.full_screen_request.load() > 0) {
        w.full_screen_request.store(0);
        post_redisplay();
    }
}

// The window system names the Pause key it took; the runtime's hook gets
// its key code.
std::int32_t forward_window_event(std::int32_t type, std::int32_t a, std::int32_t b)
{
    const auto hook = layer_hooks.window_event;
    if (type == window_event_pause_key) {
        a = a == pause_key_break ? key_break : key_pause;
    }
    if (type == window_event_full_screen_ended) {
        follow_full_screen_end();
        return 0;
    }
    if (type == window_event_destroyed) {
        // Nothing is drawn into a window that is gone.
        window.window_lost.store(1);
        return hook(window_event_close, 0, 0);
    }
    return hook(type, a, b);
}

// freeglut gives up on errors it cannot go on from (no GL context for the
// window, for one) by calling exit() under the feet of the other threads;
// its message goes out as one line and the process ends at once. What the
// GL side lacks, when it can be found, names the cause better than
// freeglut's words for the step that failed.
void end_on_window_system_error(const char* format, va_list arguments)
{
    char text[256];
    if (!platform.describe_gl_failure(text, sizeof text, false)) {
        std::vsnprintf(text, sizeof text, format, arguments);
    }
    error_line("The window cannot be opened: %s.\n", text);
    end_process(1);
}

// No visual fits the display mode; one line says what is missing.
[[noreturn]] void end_without_display_mode()
{
    char text[256];
    if (!platform.describe_gl_failure(text, sizeof text, false)) {
        std::snprintf(text, sizeof text, "no visual fits RGBA colour, double buffering and a depth buffer");
    }
    error_line("The window cannot be opened: %s.\n", text);
    end_process(1);
}

void register_callbacks()
{
    glutDisplayFunc(display_callback);
    glutKeyboardFunc(on_key_char_down);
    glutKeyboardUpFunc(on_key_char_up);
    glutSpecialFunc(on_special_down);
    glutSpecialUpFunc(on_special_up);
    glutMouseFunc(mouse_button_callback);
    glutMotionFunc(mouse_motion_callback);
    glutPassiveMotionFunc(mouse_motion_callback);
    glutReshapeFunc(reshape_callback);
    glutMouseWheelFunc(mouse_wheel_callback);
}

void create_titled_window()
{
    auto& w = window;
    std::lock_guard<std::mutex> guard(w.title_lock);
    glutCreateWindow(w.title != nullptr ? w.title : default_window_title);
    w.title_changed.store(0);
}

// What freeglut does not do itself: the native handle and its process id,
// the close request, the Pause key and the keypad's decimal key before
// freeglut's own handling, key repeat without synthetic releases, and no
// sizing border.
void adapt_window()
{
    auto& w = window;
    auto& p = platform;
    w.window_handle = p.current_native_window();
    // The hooks go in before the window says whose it is, so that nothing
    // that finds the window by its owner can close it behind their back.
    p.install_window_event_hooks(w.window_handle, forward_window_event);
    // The desktop learns its class, title and icons before its owner, so
    // that whoever finds the window by its owner finds it introduced.
    introduce_window_to_desktop();
    p.mark_window_process(w.window_handle);
    p.enable_detectable_auto_repeat();
    if (window_resizable() == 0) {
        p.fix_window_size(w.window_handle, w.wanted_window_width, w.wanted_window_height);
    }
}

// A software GL driver puts each presentation on the screen when it is asked
// for; a hardware one may show a swap later (at the next vertical blank),
// over rows put into the window after it.
bool gl_presents_at_once()
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) {
        return false;
    }
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
        if (std::strstr(renderer, software) != nullptr) {
            return true;
        }
    }
    return false;
}

// The window manager's frame is known for sure only once the window has it:
// a window that is too large with it for the work area comes down to the
// scale that fits (the window-size policy gives it the new size), and the
// window goes wholly into the work area once it has its size.
void fit_window_to_desktop()
{
    auto& w = window;
    w.keep_inside_due = 1;
    if (w.scale <= 1) {
        return;
    }
    const std::int32_t width = w.wanted_window_width / w.scale;
    const std::int32_t height = w.wanted_window_height / w.scale;
    const std::int32_t scale = platform.fitting_scale(w.window_handle, width, height, w.scale);
    if (scale < w.scale) {
        w.scale = scale;
        w.wanted_window_width = width * scale;
        w.wanted_window_height = height * scale;
    }
}

void initialise_glew()
{
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        alert_box(reinterpret_cast<const char*>(glewGetErrorString(result)));
    }
    window.framebuffer_objects_available = glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0;
    window.rows_put_directly = gl_presents_at_once() ? 1 : 0;
    GLint dimensions[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dimensions);
    window.gl_max_width = dimensions[0];
    window.gl_max_height = dimensions[1];
}

// What the GL side lacks is found before freeglut starts on it, while no
// other thread writes to standard error: the GL library's own lines about
// it are caught, and one line names what is missing.
void require_gl()
{
    char lack[256];
    if (platform.describe_gl_failure(lack, sizeof lack, true)) {
        error_line("The window cannot be opened: %s.\n", lack);
        end_process(1);
    }
}

} // namespace

void reset_window()
{
    runtime_free(window.title);
    for (auto& icon : window.icons) {
        runtime_free(icon.pixels);
    }
    reinitialise(window);
}

void set_window_icon(std::int32_t index, std::int32_t width, std::int32_t height, const std::uint32_t* pixels)
{
    if (index < 0 || index >= window_icon_count || width <= 0 || height <= 0 || pixels == nullptr) {
        return;
    }
    window_icon_copy& icon = window.icons[index];
    const std::size_t size_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto* copy = static_cast<std::uint32_t*>(runtime_malloc(size_bytes));
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, pixels, size_bytes);
    runtime_free(icon.pixels);
    icon = {width, height, copy};
}

void introduce_window_to_desktop()
{
    auto& w = window;
    window_icon icons[window_icon_count];
    std::int32_t count = 0;
    for (const auto& icon : w.icons) {
        if (icon.pixels != nullptr) {
            icons[count++] = {icon.width, icon.height, icon.pixels};
        }
    }
    std::string title;
    {
        std::lock_guard<std::mutex> guard(w.title_lock);
        title = utf8_of_screen_text(w.title != nullptr ? w.title : default_window_title);
    }
    platform.introduce_window(
        w.window_handle, {window_class_name, window_class_group, title.c_str(), icons, count, window_resizable() != 0});
}

void create_window(int argc, char** argv)
{
    platform.install_connection_error_handlers();
    if (window.display_required == 0) {
        require_display();
    }
    glutInitErrorFunc(end_on_window_system_error);
    int count = argc;
    glutInit(&count, argv);
    glutInitDisplayMode(window_display_mode);
    auto& w = window;
    w.scale = platform.desktop_scale(w.wanted_window_width, w.wanted_window_height);
    w.wanted_window_width *= w.scale;
    w.wanted_window_height *= w.scale;
    glutInitWindowSize(w.wanted_window_width, w.wanted_window_height);
    // freeglut makes a window that asks for no place at -1, -1, which
    // window managers read as no wish; where nothing would place it well,
    // it is made at the screen's corner.
    if (platform.new_window_at_origin()) {
        glutInitWindowPosition(0, 0);
    }
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
        end_without_display_mode();
    }
    create_titled_window();
    platform.release_gl_check();
    window.window_created = 1;
    adapt_window();
    fit_window_to_desktop();
    initialise_glew();
    register_callbacks();
    window.event_loop_running.store(1);
}

void prepare_gl_driver()
{
    set_environment_default("LP_NUM_THREADS", "1");
    if (!platform.gl_cache_has_room()) {
        set_environment_default("MESA_SHADER_CACHE_DISABLE", "true");
    }
}

void require_display()
{
    // freeglut would end the process through exit() itself, with a message
    // that names no display. The GL check's refused requests must not reach
    // Xlib's default handler, which exits.
    platform.install_connection_error_handlers();
    char refusal[256];
    if (platform.display_available(refusal, sizeof refusal)) {
        require_gl();
        window.display_required = 1;
        return;
    }
    const char* name = platform.display_name();
    if (name == nullptr || name[0] == '\0') {
        error_line("No X display (DISPLAY is not set): the window cannot be opened.\n");
    } else if (refusal[0] != '\0') {
        error_line("The X server of display '%s' refused the connection: %s.\n", name, refusal);
    } else {
        error_line("No X display '%s': the window cannot be opened.\n", name);
    }
    end_process(1);
}

void window_setup(int argc, char** argv)
{
    create_window(argc, argv);
    for (;;) {
        window_loop_turn(-1);
    }
}

void window_loop_turn(std::int32_t timeout_ms)
{
    auto& w = window;
    // A round asked for hands on every event that came before it and draws
    // the newest frame.
    std::uint32_t asked = 0;
    const bool round_asked = begin_event_round(&asked);
    if (round_asked) {
        post_redisplay();
    }
    const bool redisplay_asked = w.redisplay_posted != 0;
    const std::int64_t callbacks = w.display_callbacks.load();
    glutMainLoopEvent();
    if (round_asked) {
        // An event the server made before the newest frame was drawn may
        // still be on its way (a key typed right behind Enter): after a
        // round trip it is queued, and this round dispatches it too.
        platform.sync_window_events();
        glutMainLoopEvent();
    }
    // Held window events go on here too: freeglut draws no window it takes
    // for unmapped, so a destroyed window's display callback never comes.
    platform.deliver_window_events(false);
    end_event_round(asked);
    // Nor does a minimised window get one: a redisplay that the round did
    // not carry out is not waited for, or the loop would spin; the window's
    // exposure when it comes back draws the newest frame.
    if (redisplay_asked && w.display_callbacks.load() == callbacks) {
        w.redisplay_posted = 0;
    }
    // A redisplay asked for inside the round runs in the next one.
    if (w.redisplay_posted != 0) {
        return;
    }
    if (platform.wait_for_window_events(timeout_ms)) {
        post_redisplay();
    }
}

void post_redisplay()
{
    window.redisplay_posted = 1;
    glutPostRedisplay();
}

void reshape_callback(int width, int height)
{
    auto& w = window;
    w.last_reshape_width.store(width);
    w.last_reshape_height.store(height);
    w.resize_event.store(-1);
    w.previous_window_width = w.window_width;
    w.previous_window_height = w.window_height;
    w.window_width = width;
    w.window_height = height;
    w.reshape_pending = 0;
    w.size_asked_since_reshape = 0;
    ++w.reshapes;
    w.force_redraw = 1;
    w.full_upload_due = 1;
    // A new size gives the window new buffers, which the next swap makes.
    w.back_buffer_holds_shown_frame = 0;
    w.swaps_at_window_size = 0;
    // The next drawing rebuilds the projection for the new size.
    set_drawing_mode(drawing_mode_none);
}

void mouse_button_callback(int button, int state, int x, int y)
{
    if (state != GLUT_DOWN && state != GLUT_UP) {
        return;
    }
    queue_mouse_button(mouse_button_of_glut(button), state == GLUT_DOWN, x, y);
}

void mouse_wheel_callback(int, int direction, int x, int y)
{
    if (direction == 0) {
        return;
    }
    const std::int32_t button = direction > 0 ? 4 : 5;
    queue_mouse_button(button, true, x, y);
    queue_mouse_button(button, false, x, y);
}

void mouse_motion_callback(int x, int y)
{
    // Right after a frame the pointer may still report the previous
    // position's movement: it counts as none a few times.
    auto& settle = frame_producer.mouse_settle_count;
    const std::int32_t left = settle.load();
    const bool settling = left > 0;
    if (settling) {
        settle.store(left - 1);
    }
    queue_mouse_position(x, y, settling);
}

std::int32_t window_resizable()
{
    return user_resizable ? 1 : 0;
}
