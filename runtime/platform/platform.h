// The operating-system services the runtime needs, as one swappable record.
//
// Everything that touches X11 or SDL, or the page in a browser, lives behind
// this header, in a backend the program links and installs at start-up
// (install_x11_platform, install_web_platform); this interface links none
// of them. reset_platform() installs the operating system's plain services
// (Linux's, or a page's) and, for the window system, stand-ins that act as
// if there were no display, so every layer can be built and tested without
// X. Tests replace single
// entries (a scripted message-box responder, a fixed clock or calendar) and
// call reset_platform() again to get the start values back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct path_rules;

// Windows-style message-box types and results, so the callers read like the
// design they follow.
constexpr std::uint32_t box_ok = 0x0;
constexpr std::uint32_t box_system_modal = 0x1000;
constexpr std::uint32_t box_yes_no = 0x4;
constexpr std::int32_t box_result_none = 0; // the box could not be shown
constexpr std::int32_t box_result_ok = 1;
constexpr std::int32_t box_result_yes = 6;
constexpr std::int32_t box_result_no = 7;

// Virtual-key codes that start-up and the pacing thread ask about.
constexpr std::int32_t vk_caps_lock = 0x14;
constexpr std::int32_t vk_num_lock = 0x90;
constexpr std::int32_t vk_scroll_lock = 0x91;
constexpr std::int32_t vk_left_shift = 0xA0;
constexpr std::int32_t vk_right_shift = 0xA1;
constexpr std::int32_t vk_left_control = 0xA2;
constexpr std::int32_t vk_right_control = 0xA3;
constexpr std::int32_t vk_left_alt = 0xA4;
constexpr std::int32_t vk_right_alt = 0xA5;

// A key state word: bit 0 set when the lock is toggled on, the sign bit set
// while the key is held down.
constexpr std::uint16_t key_state_toggled = 0x0001;
constexpr std::uint16_t key_state_down = 0x8000;

// Bits of the lock toggles word.
constexpr std::uint32_t lock_caps = 1U << 0;
constexpr std::uint32_t lock_num = 1U << 1;
constexpr std::uint32_t lock_scroll = 1U << 2;

// The events the window system takes out of the window's event stream for
// the runtime (the type argument of a window_event_function).
constexpr std::int32_t window_event_close = 1;
// a: pause_key_plain or pause_key_break, b: 1 down, -1 up.
constexpr std::int32_t window_event_pause_key = 2;
// a, b: the pointer's raw movement.
constexpr std::int32_t window_event_mouse_move = 3;
// The window was destroyed by another client; the window layer ends the run
// as if the window had been closed.
constexpr std::int32_t window_event_destroyed = 4;
// The keypad's decimal key, whatever symbol the keyboard layout gives it
// (a comma in Hungarian and German ones). a: 1 while the keypad types (Num
// Lock), 0 when the key is Delete; b: 1 down, -1 up.
constexpr std::int32_t window_event_keypad_decimal = 5;
// Enter (or the keypad's Enter) with Ctrl held, for which the window system
// gives the character that Ctrl+M gives: the runtime takes it as the 10 of
// Ctrl+Enter instead. b: 1 down, -1 up.
constexpr std::int32_t window_event_ctrl_enter = 6;
// Full screen ended without the window layer's asking (the page's Escape,
// which the browser keeps for itself); the window goes back to its size as
// if full screen had been left by the key.
constexpr std::int32_t window_event_full_screen_ended = 7;
// The Pause key alone, and with Ctrl held (Break).
constexpr std::int32_t pause_key_plain = 0;
constexpr std::int32_t pause_key_break = 1;

using window_event_function = std::int32_t (*)(std::int32_t type, std::int32_t a, std::int32_t b);

// The window's current WM_NORMAL_HINTS minimum and maximum size, each -1
// when unset.
struct window_size_limits {
    std::int32_t min_width;
    std::int32_t min_height;
    std::int32_t max_width;
    std::int32_t max_height;
};

// A window icon: width x height pixels 0xAARRGGBB, row by row from the top.
struct window_icon {
    std::int32_t width;
    std::int32_t height;
    const std::uint32_t* pixels;
};

// How a window introduces itself to the desktop: its class (matching the
// desktop entry), its title in UTF-8, its icons, and whether the window
// manager may resize or maximise it.
struct window_introduction {
    const char* class_name;
    const char* class_group;
    const char* utf8_title;
    const window_icon* icons;
    std::int32_t icon_count;
    bool resizable;
};

// What a file name or an open file is, for the hand-over receiver.
constexpr std::int32_t file_kind_regular = 1;
constexpr std::int32_t file_kind_directory = 2;
constexpr std::int32_t file_kind_link = 3;
// A FIFO, device or socket.
constexpr std::int32_t file_kind_other = 4;

struct file_facts {
    std::int32_t kind = 0;
    // Which file it is: two looks give the same pair only for the same file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size_bytes = 0;
};

struct local_clock_time {
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

struct platform_record {
    // Shows a box and returns the button pressed (box_result_*), or 0 when no
    // box could be shown.
    std::int32_t (*message_box)(const char* text, const char* caption, std::uint32_t type) = nullptr;
    // Key state word of a virtual-key code; 0 when it cannot be known.
    std::uint16_t (*key_state)(std::int32_t virtual_key) = nullptr;
    // The three lock toggles at once (lock_caps, lock_num, lock_scroll), for
    // the pacing thread, which asks on every other pass and after each
    // sleep: answered without a round trip where the backend can.
    std::uint32_t (*lock_toggles)() = nullptr;
    // Full path of the running executable into buffer; its length, or -1.
    std::int32_t (*executable_path)(char* buffer, std::int32_t size) = nullptr;
    // Calendar time in milliseconds since the epoch, -1 when there is none.
    std::int64_t (*calendar_ms)() = nullptr;
    // Local time of a calendar time; false when it cannot be converted.
    bool (*local_time)(std::int64_t seconds, local_clock_time* out) = nullptr;
    // Makes path the working directory; false when that fails.
    bool (*change_directory)(const char* path) = nullptr;
    // How the system spells paths (runtime/platform/paths.h).
    const path_rules* paths = nullptr;
    // Starts entry on a new detached thread with the default stack size.
    // 0 when it runs, otherwise the system's error number.
    std::int32_t (*start_thread)(void (*entry)()) = nullptr;

    // --- files, for the hand-over receiver ---
    // What name is, without following a link at it (a link is
    // file_kind_link); false when nothing is there or it cannot be looked at.
    bool (*look_at_file)(const char* name, file_facts* out) = nullptr;
    // Opens name for reading: never through a link at the name, and without
    // blocking on a FIFO or device. The open file's number, or -1.
    std::int32_t (*open_file)(const char* name) = nullptr;
    // What an open file is; false when it cannot be told.
    bool (*look_at_open_file)(std::int32_t file, file_facts* out) = nullptr;
    // Reads up to size_bytes at offset into buffer: the count read, 0 at the
    // end of the file, -1 on an error.
    std::int64_t (*read_file)(std::int32_t file, std::int64_t offset, std::uint8_t* buffer,
                              std::int64_t size_bytes) = nullptr;
    void (*close_file)(std::int32_t file) = nullptr;
    // Removes name (a link itself, not what it points to); false when it cannot.
    bool (*delete_file)(const char* name) = nullptr;
    // True when path is an existing directory, through links.
    bool (*is_directory)(const char* path) = nullptr;

    // --- the window system, main thread only (see the X11 backend) ---
    // Whether the GL driver's files have the room the driver takes for
    // granted (Mesa's shader cache: gl_driver_cache_x11.h); where they do
    // not, the driver's cache is turned off for the run. Start-up, before
    // the driver loads and while no other thread runs.
    bool (*gl_cache_has_room)() = nullptr;
    // Makes the display that the command line names for the window system
    // (freeglut's -display) the one that every connection opens: the
    // checks', the scale's and every box's as well as the window's.
    // Start-up, before any connection and while no other thread runs: it
    // may change the environment.
    void (*take_display_option)(int argc, char** argv) = nullptr;
    // Installs, once per process, the handlers for a connection that breaks.
    void (*install_connection_error_handlers)() = nullptr;
    // Whether a display can be opened at all. When the server refuses the
    // connection, its reason goes into refusal (empty otherwise; at most
    // size - 1 bytes).
    bool (*display_available)(char* refusal, std::int32_t size) = nullptr;
    // The display the window would open on; null or empty when none is set.
    const char* (*display_name)() = nullptr;
    // The desktop's whole-number scale for a window of width x height (1
    // when it cannot be known): the window shows every pixel as scale x
    // scale pixels.
    std::int32_t (*desktop_scale)(std::int32_t width, std::int32_t height) = nullptr;
    // What keeps a GL window from the display (no GLX, no fitting visual, no
    // GL driver), as a clause for a line; false when nothing is missing.
    // With catch_library_lines the GL library's own lines meanwhile are
    // caught and dropped: only while no other thread writes to standard
    // error.
    bool (*describe_gl_failure)(char* text, std::int32_t size, bool catch_library_lines) = nullptr;
    // Lets go of what describe_gl_failure kept for the window (the GL
    // driver stays loaded meanwhile); once the window exists.
    void (*release_gl_check)() = nullptr;
    // The native window of the current GL context, 0 when there is none.
    std::uint64_t (*current_native_window)() = nullptr;
    // Tells the window manager which process owns window.
    void (*mark_window_process)(std::uint64_t window) = nullptr;
    // Gives the window its class, title, icons and allowed functions.
    void (*introduce_window)(std::uint64_t window, const window_introduction& introduction) = nullptr;
    // Takes the close request, the Pause and Break keys, the keypad's
    // decimal key and Enter with Ctrl held of window out of the event stream
    // and holds them for deliver_window_events; false when there is no
    // connection.
    bool (*install_window_event_hooks)(std::uint64_t window, window_event_function handler) = nullptr;
    // Hands held events to their handler once every event queued before them
    // has been dispatched (dispatching_key: called from a key callback before
    // its key is handled).
    void (*deliver_window_events)(bool dispatching_key) = nullptr;
    // True once after the window (or part of it) must be drawn again.
    bool (*take_window_exposed)() = nullptr;
    // Wakes the main thread's event loop, from any thread, for a display
    // callback: a frame was just published, or a change waits for the
    // callback to carry it out (full screen, a title); never taken for an
    // exposure.
    void (*notify_frame_ready)() = nullptr;
    // The main thread's sleep between rounds of its event loop: until an
    // event comes, a frame is published (true), or timeout_ms pass (-1 none).
    bool (*wait_for_window_events)(std::int32_t timeout_ms) = nullptr;
    // A round trip to the window system: every event it made before the
    // call is in the event queue afterwards, for the next dispatching.
    void (*sync_window_events)() = nullptr;
    // Puts rows first_row to first_row + row_count - 1 of the back buffer
    // (counted from the top of the window of height window_height) on the
    // screen and leaves the back buffer as it is; false when the driver
    // cannot, and the buffers must be swapped instead.
    bool (*present_rows)(std::int32_t first_row, std::int32_t row_count, std::int32_t window_width,
                         std::int32_t window_height) = nullptr;
    // Puts rows first_row to first_row + row_count - 1 of a width x height
    // frame (0xAARRGGBB, row by row) into window at the same place, one to
    // one, without the GL driver; false when the window cannot take the
    // pixels as they are, and they must be drawn.
    bool (*put_frame_rows)(std::uint64_t window, const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                           std::int32_t first_row, std::int32_t row_count) = nullptr;
    // A held key repeats as further presses with no synthetic releases.
    void (*enable_detectable_auto_repeat)() = nullptr;
    // No sizing border: minimum and maximum size both width x height.
    void (*fix_window_size)(std::uint64_t window, std::int32_t width, std::int32_t height) = nullptr;
    // Lifts both size limits (for full screen).
    void (*release_window_size)(std::uint64_t window) = nullptr;
    // The window's size limits; false when they cannot be read.
    bool (*read_window_size_limits)(std::uint64_t window, window_size_limits* out) = nullptr;
    // Makes the window cover its screen, and takes that back; leaving does
    // not size or place the window again.
    void (*enter_full_screen)(std::uint64_t window) = nullptr;
    void (*leave_full_screen)(std::uint64_t window) = nullptr;
    // Once the window has the size full screen gave it: where the window
    // system kept it from covering the screen, the window and its whole
    // frame go where it allows.
    void (*settle_full_screen)(std::uint64_t window) = nullptr;
    // The largest scale from 1 to scale at which the window, width x height
    // at scale 1, fits with its frame into what the desktop's panels leave
    // of the screen.
    std::int32_t (*fitting_scale)(std::uint64_t window, std::int32_t width, std::int32_t height,
                                  std::int32_t scale) = nullptr;
    // Moves the window by as little as brings it and its frame wholly into
    // what the desktop's panels leave of the screen.
    void (*keep_window_in_work_area)(std::uint64_t window) = nullptr;
    // The screen position of the window's top-left client pixel; false when
    // it cannot be known.
    bool (*window_position)(std::uint64_t window, std::int32_t* x, std::int32_t* y) = nullptr;
    // Moves the window so that its top-left client pixel lands at x, y.
    void (*move_window)(std::uint64_t window, std::int32_t x, std::int32_t y) = nullptr;
    // Whether a new window must be made at the screen's top-left corner
    // (nothing else would place it well), before there is a window.
    bool (*new_window_at_origin)() = nullptr;
};

extern platform_record platform;

// Installs the operating system's services and the no-display window-system
// stand-ins.
void reset_platform();

// Monotonic wall-clock milliseconds since the process started. (The C
// library's clock() counts processor time on Linux, which would stand still
// while the program sleeps.)
std::int64_t clock_ms();

// Sleeps for ms milliseconds; 0 yields the processor.
void sleep_ms(std::int32_t ms);

// Sleeps while word still holds seen, at most timeout_ms; a wake_word on it
// (or a change of it) ends the sleep early. Spurious early returns are
// possible: callers look again at what they wait for.
void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int32_t timeout_ms);
// Wakes every thread sleeping in wait_on_word on word.
void wake_word(std::atomic<std::uint32_t>& word);

// Flushes the standard streams and ends the process at once with status.
// Static destructors and exit handlers are not run: other runtime threads, or
// the main thread inside freeglut and the GL driver, may still be using what
// they would tear down. A build with LeakSanitizer looks for leaks first,
// which its own check at exit would never get to do.
[[noreturn]] void end_process(std::int32_t status);

// An exception that nothing catches (the runtime throws none; a library
// may, such as the GL driver's compiler when memory runs out) ends the
// process with status 1 and one line that says what it was, instead of an
// abort. Start-up.
void end_uncaught_exceptions_with_a_line();

// Sets the x87 precision control to a 64-bit significand, leaving the
// exception masks alone; nothing on machines without an x87 unit.
void set_fpu_extended_precision();

// Gives memory that was freed back to the system.
void release_free_memory();

// Zeroes size_bytes at start. The whole pages among them go back to the
// system: they read as zero and take no memory until they are written.
void zero_and_release(std::uint8_t* start, std::size_t size_bytes);

// Number of entries of the process environment.
std::int32_t environment_entry_count();

// The value of the environment variable name; null when it is not set.
const char* environment_value(const char* name);

// Sets the environment variable name to value unless it is set already.
// Only before any thread but the main one runs: the environment is not safe
// to change later.
void set_environment_default(const char* name, const char* value);
