// The window and the presentation of frames in it.
//
// Everything here runs on the main thread, in its event loop and the
// freeglut callbacks, except the statement operations at the end (title,
// resize), which the program thread calls: the fields they share are
// atomics, and anything that needs freeglut is carried out by the next
// display callback. The full-screen cycle runs in the key translation, on
// the main thread too.
#pragma once

#include "runtime/platform/platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Drawable layers; layer_order gives each its position 1 to 4.
enum window_layer : std::int32_t {
    layer_software_screen = 0,
    layer_hardware_images = 1,
    layer_opengl_drawing = 2,
    layer_hardware_images_2 = 3,
};
constexpr std::int32_t window_layer_count = 4;

// The title of a window the program gave none.
constexpr const char* default_window_title = "Untitled";

// The window's class (WM_CLASS), which the desktop entry names.
constexpr const char* window_class_name = "age-calculator";
constexpr const char* window_class_group = "Age-calculator";

// Icons the window shows the desktop: the two default window icons.
constexpr std::int32_t window_icon_count = 2;

struct window_icon_copy {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // 0xAARRGGBB, row by row; owned by the window record.
    std::uint32_t* pixels = nullptr;
};

struct window_record {
    std::int32_t window_created = 0;
    // require_display found the display; start-up asks before the other
    // threads run, and window creation need not ask again. Main thread.
    std::int32_t display_required = 0;
    // Another client destroyed the window; the run ends as if it had been
    // closed, and nothing is drawn meanwhile. Main thread; read by tests.
    std::atomic<std::int32_t> window_lost{0};
    // The native window (an X window id, a Windows HWND), stored right
    // after the window is created.
    std::uint64_t window_handle = 0;
    // Client size from the latest reshape, and the one before it.
    std::int32_t window_width = 640;
    std::int32_t window_height = 400;
    std::int32_t previous_window_width = 640;
    std::int32_t previous_window_height = 400;
    // Size of the frame the window-size policy last saw.
    std::int32_t last_frame_width = 640;
    std::int32_t last_frame_height = 400;
    // The frame size the window should have.
    std::int32_t wanted_window_width = 640;
    std::int32_t wanted_window_height = 400;
    // The desktop's whole-number scale, taken when the window is made: the
    // window shows each frame pixel as scale x scale pixels.
    std::int32_t scale = 1;
    float frame_aspect = 1.6F;
    float applied_window_aspect = 1.6F;
    // A new size was asked of freeglut and no reshape has come since; a
    // full-screen change waits for it.
    std::int32_t reshape_pending = 1;
    // The window-size policy asked for the frame's size and no reshape has
    // come since.
    std::int32_t size_asked_since_reshape = 0;
    // The window is sized back to the frame whenever it differs. Written by
    // the resize statement (program thread), read by the display callback.
    std::atomic<std::int32_t> lock_window_to_frame{1};
    // 0 none, 1 stretch, 2 stretch with smoothing; written like the lock.
    std::atomic<std::int32_t> resize_mode{0};
    // 0 windowed, 1 full screen stretched, 2 full screen keeping the aspect.
    // Written by the display callback when it carries out a request; read by
    // the full-screen key (both main thread).
    std::atomic<std::int32_t> full_screen_mode{0};
    // Pending change of full_screen_mode, -1 none. Written by the
    // full-screen key (cycle_full_screen, in the key translation); consumed
    // by the display callback (both main thread).
    std::atomic<std::int32_t> full_screen_request{-1};
    // Smooth scaling in full screen; written with full_screen_request.
    std::atomic<std::int32_t> full_screen_smooth{0};
    // Where the window's top-left client pixel was on the screen before full
    // screen, and whether that could be found out.
    std::int32_t windowed_x = 0;
    std::int32_t windowed_y = 0;
    std::int32_t windowed_place_known = 0;
    // The window is to be put back there once it is windowed again.
    std::int32_t place_back_due = 0;
    // Reshapes so far, and their count when the window last went full
    // screen: the window system checks the window's cover of the screen
    // once the change has brought one (settle due).
    std::int64_t reshapes = 0;
    std::int64_t reshapes_at_full_screen = 0;
    std::int32_t full_screen_settle_due = 0;
    // The new window is to be moved wholly into the work area once it has
    // its size.
    std::int32_t keep_inside_due = 0;
    // A redisplay was asked of freeglut and the display callback has not
    // run since: the event loop does not sleep.
    std::int32_t redisplay_posted = 0;
    // Draw at the next display callback even without a new frame.
    std::int32_t force_redraw = 0;
    // -1 after a reshape, cleared by the resize query (program thread).
    std::atomic<std::int32_t> resize_event{0};
    // Size passed to the latest reshape; written on the main thread, read by
    // the resize-width and resize-height queries.
    std::atomic<std::int32_t> last_reshape_width{0};
    std::atomic<std::int32_t> last_reshape_height{0};
    // "GL_EXT_framebuffer_object" is supported.
    std::int32_t framebuffer_objects_available = 0;
    std::int32_t display_busy = 0;
    // latest_frame_serial when the last drawing finished.
    std::int64_t rendered_frame_serial = 0;
    // A drawing was made while paused and never swapped to the screen.
    std::int32_t unswapped_drawing = 0;
    // The hardware image holding the shown frame; 0 none.
    std::int32_t software_screen_hardware_frame = 0;
    // Serial of the frame the screen shows (the texture holds it too unless
    // texture_behind is set), and whether the next frame is uploaded whole
    // (after an exposure, a reshape, a full-screen change or a pause) rather
    // than only the rows changed since that one.
    std::int64_t uploaded_serial = 0;
    std::int32_t full_upload_due = 1;
    // Rows went to the screen without the texture since it was last
    // filled: the next upload is whole.
    std::int32_t texture_behind = 0;
    // Changed rows may go into the window without GL: the GL driver shows
    // each presentation at once, so none can come after them (found when
    // the window is made).
    std::int32_t rows_put_directly = 0;
    // The largest window the GL driver draws into and presents
    // (GL_MAX_VIEWPORT_DIMS, read when the window is made; 0 while unknown,
    // which limits nothing). Another client may size the window past it,
    // and a driver can crash on such a drawable.
    std::int32_t gl_max_width = 0;
    std::int32_t gl_max_height = 0;
    // The back buffer still holds the frame on the screen, so that a new
    // frame may be drawn as its changed rows alone.
    std::int32_t back_buffer_holds_shown_frame = 0;
    // Buffer swaps since the window last changed size. The GL driver sizes
    // its buffers to the window only at a swap; the first swap readies them
    // and the second puts a whole drawing at the new size on the screen, and
    // only then may drawings go to the screen as rows.
    std::int32_t swaps_at_window_size = 0;
    // The 1 x 1 black image the bars are drawn with; 0 until first needed.
    std::int32_t bar_image = 0;
    // Positions 1 to 4 of the layers (display-order statement).
    std::int32_t layer_order[window_layer_count] = {1, 2, 3, 4};

    // The icons, copied from the icon images start-up makes (before the
    // threads run); read by the main thread when the window is made.
    window_icon_copy icons[window_icon_count];

    // Title: set by the title statement (program thread); the display callback
    // hands a changed title to freeglut.
    std::mutex title_lock;
    char* title = nullptr;
    std::atomic<std::int32_t> title_changed{0};

    // Rounds of the event loop, for a thread that must know that every
    // window event that came before a moment has been handed on and the
    // window has drawn the newest frame (the end statement, before it takes
    // its key). The asker raises rounds_asked and wakes the loop; the next
    // round that begins after that draws and, once it has run whole, stores
    // what it saw in rounds_answered and raises program_wake. Asked from any
    // thread; answered by the main thread, whose event loop is running once
    // event_loop_running is set (when the window is made).
    std::atomic<std::uint32_t> rounds_asked{0};
    std::atomic<std::uint32_t> rounds_answered{0};
    std::atomic<std::int32_t> event_loop_running{0};

    // Test hooks: display callbacks run, buffer swaps made, and drawings
    // (callbacks that got past the nothing-new test). Written on the main
    // thread, read by tests on any thread.
    std::atomic<std::int64_t> display_callbacks{0};
    std::atomic<std::int64_t> swap_count{0};
    std::atomic<std::int64_t> drawings{0};
    // Drawings of a new frame's changed rows alone.
    std::atomic<std::int64_t> row_drawings{0};
};

extern window_record window;

void reset_window();

// The last part of start-up: creates the window and runs its event loop
// (window_loop_turn with no time limit); it does not return while the process
// runs. Without an X display the process ends with status 1.
void window_setup(int argc, char** argv);
// One round of the event loop: freeglut's events, timers and redisplays,
// then a sleep of at most timeout_ms (-1: none) until an event or a
// published frame, which asks for a redisplay.
void window_loop_turn(std::int32_t timeout_ms);
// Asks for a round of the event loop that begins after this call and wakes
// the loop (any thread): the round draws the newest frame and then
// dispatches every event the window system made before it was drawn. The ticket to give event_round_done; 0, which is
// done at once, when no event loop runs yet.
std::uint32_t ask_for_event_round();
bool event_round_done(std::uint32_t ticket);
// The event loop's side: a round takes the latest ask when it begins (true
// when an ask is open, and the round must draw) and answers it when it
// ends.
bool begin_event_round(std::uint32_t* asked);
void end_event_round(std::uint32_t asked);
// glutPostRedisplay, noted so that the event loop does not sleep over it.
void post_redisplay();
// Settings for the GL driver, made before any thread but the main one runs
// (the environment is not safe to change later): Mesa's software
// rasteriser gets one thread, which is plenty for one 640 x 400 textured
// quad, unless the user chose a number; and where the driver's shader cache
// has no room the cache is off, unless the user chose.
void prepare_gl_driver();

// Ends the process with status 1, and a line on standard error naming the
// display (and the server's reason when it refused the connection), when no
// display can be opened, or naming what the GL side lacks (no GLX, no
// fitting visual, no GL driver). Start-up calls it before other threads
// run.
void require_display();
// Everything of window_setup but the event loop (tests drive the loop
// themselves).
void create_window(int argc, char** argv);

// The freeglut callbacks (main thread).
void display_callback();
void reshape_callback(int width, int height);
void mouse_button_callback(int button, int state, int x, int y);
void mouse_wheel_callback(int wheel, int direction, int x, int y);
void mouse_motion_callback(int x, int y);

// The full-screen key's next step: windowed, stretched, stretched smooth,
// aspect kept, aspect kept smooth, then windowed again. Called by the key
// translation of Alt+Enter, on the main thread.
void cycle_full_screen();

// Tells the desktop the window's class, its title in UTF-8, its icons and
// the functions the window manager may offer (main thread).
void introduce_window_to_desktop();

// Gives the window icon index a copy of width x height pixels (0xAARRGGBB);
// start-up calls it with its default icons.
void set_window_icon(std::int32_t index, std::int32_t width, std::int32_t height, const std::uint32_t* pixels);

// The window-style answer: 1 when the window gets a sizing border.
std::int32_t window_resizable();

// Title statement: stores a copy of text as the window title.
void set_window_title(const char* text);
// Resize statement: type 1 clears lock_window_to_frame, type 2 sets it;
// resize_mode becomes scaling.
void resize_statement(std::int32_t type, std::int32_t scaling);
// Resize query: 0 while the window is locked to the frame; otherwise -1 once
// after each reshape.
std::int32_t resize_query();
std::int32_t resize_width_query();
std::int32_t resize_height_query();
