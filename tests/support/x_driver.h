// Drives the real program under the test run's X server: starts it, finds
// its window, types with XTest, reads the window's pixels back and decodes
// the 80x25 text screen from them.
#pragma once

#include "tests/support/screen_decoding.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

using x_window = unsigned long;
struct _XDisplay;

struct x_connection {
    _XDisplay* display = nullptr;

    x_connection();
    ~x_connection();
    x_connection(const x_connection&) = delete;
    x_connection& operator=(const x_connection&) = delete;
    explicit operator bool() const { return display != nullptr; }
};

// Drops a connection whose server has gone away without closing it.
void forget_connection(x_connection& x);

// Whether a window manager follows the desktop's common hints (EWMH: it
// names a check window, lists what it supports) or none of them (twm).
enum class window_manager_kind { with_common_hints, without_common_hints };

// An X server of a test's own (Xvfb), on a display it picks itself
// (-displayfd) so that runs side by side never collide, with a window
// manager on it when one is named; the test may take it away. The test
// points DISPLAY at it.
struct own_x_server {
    pid_t pid = -1;
    pid_t window_manager_pid = -1;
    std::string display;

    own_x_server() = default;
    own_x_server(const own_x_server&) = delete;
    own_x_server& operator=(const own_x_server&) = delete;
    ~own_x_server();

    // A width x height screen of 24 bits, with more options for Xvfb (no
    // GLX, an authorisation file); false when the server did not come up in
    // time.
    bool start(int width = 1024, int height = 768, const std::vector<std::string>& options = {});
    // Starts the window manager program with its arguments and waits until
    // it has taken the screen (it names its check window on the root, or,
    // one without the desktop's common hints, redirects the root's
    // windows); false when it did not within the limit.
    bool start_window_manager(const char* program, const std::vector<std::string>& arguments = {},
                              window_manager_kind kind = window_manager_kind::with_common_hints);
    void stop();
};

// The whole server: DISPLAY points at it while the guard lives.
class display_override {
  public:
    explicit display_override(const std::string& display);
    ~display_override();
    display_override(const display_override&) = delete;
    display_override& operator=(const display_override&) = delete;

  private:
    std::string saved_display;
    bool had_display = false;
};

struct program_run {
    pid_t pid = -1;
    // Standard error and output of the program.
    std::string log_path;
    bool ended = false;
    int status = -1; // exit status, or 128 + signal
    // The log was looked at for missed wake-ups (once the run ended).
    bool wakes_checked = false;

    program_run() = default;
    program_run(const program_run&) = delete;
    program_run& operator=(const program_run&) = delete;
    ~program_run();
};

// The environment may name another build for the tests to drive: the
// program (AGE_TEST_PROGRAM) and a runner that starts every program the
// tests start (AGE_TEST_RUNNER, e.g. wine64 for the Windows build). The
// exit status of a run is then the runner's, which is the program's.
constexpr const char* test_program_variable = "AGE_TEST_PROGRAM";
constexpr const char* test_runner_variable = "AGE_TEST_RUNNER";

// The program to drive: AGE_TEST_PROGRAM when it is set, otherwise built
// (the path the build gave).
std::string tested_program(const char* built);

// Starts path with arguments (through AGE_TEST_RUNNER when it is set); its
// output goes to a temporary log file. prepare_child, when given, runs in
// the child just before the program (to change its environment or limits).
void start_program(program_run& run, const std::string& path, const std::vector<std::string>& arguments = {},
                   void (*prepare_child)() = nullptr);
// Waits for the program to end; false when it is still running at the limit.
// A run that ended fails the running test when its program reported a
// missed wake-up (the test builds' program, whose waits start_program caps
// as the unit tests' are).
bool wait_for_end(program_run& run, std::chrono::milliseconds limit);
// Kills a program that is still running (with the same look at its log).
void kill_program(program_run& run);
std::string program_log(const program_run& run);
// True while the process (or a child of it) still exists.
bool process_exists(pid_t pid);

// The setting of the soak tests' long run: how many times each repeats its
// run (random closes, signals amid keys).
constexpr const char* soak_runs_variable = "AGE_SOAK_RUNS";
// AGE_SOAK_RUNS when it is a positive number, otherwise short_default.
int soak_runs(int short_default);

// A display name (":N") that no server listens on.
std::string free_display_name();

// Set by start_program in each program's environment to this test process's
// id: processes_running finds only this test's programs, so that tests run at
// once (another build's, another checkout's) never count or end each other's.
constexpr const char* test_owner_variable = "AGE_TEST_OWNER";

// The processes running executable (a path as the program was started
// with) that this test process started, or their children, the dead that
// nobody reaped left out.
std::vector<pid_t> processes_running(const std::string& executable);

// The children of pid, the earliest started first.
std::vector<pid_t> children_of(pid_t pid);
// A process's argument vector (its /proc cmdline), empty when it is gone.
std::vector<std::string> process_arguments(pid_t pid);

// Waits until no process of executable that this test started is left and
// none of the windows (0 stands for none) exists; false when something is
// still there at the limit.
bool all_gone(x_connection& x, const std::string& executable, const std::vector<x_window>& windows,
              std::chrono::milliseconds limit);

// The top-level window titled title that belongs to pid (_NET_WM_PID), or
// with any owner when pid is -1; 0 when none appears within the limit.
x_window find_program_window(x_connection& x, const char* title, pid_t pid, std::chrono::milliseconds limit);
bool window_exists(x_connection& x, x_window window);
x_window root_window(x_connection& x);
// Moves the window to (0, 0), raises it and gives it the input focus, once
// it is on the screen there.
void bring_into_view(x_connection& x, x_window window);
void read_window_size(x_connection& x, x_window window, int& width, int& height);
// Waits until the window has that size; false when it has not within the
// limit.
bool size_becomes(x_connection& x, x_window window, int width, int height, std::chrono::milliseconds limit);
// The screen position of the window's top-left pixel (inside any frame).
void window_position(x_connection& x, x_window window, int& left, int& top);
// Gives the X resource database the resources of text ("name:\tvalue"
// lines), as xrdb does: clients read them when they connect.
void set_resources(x_connection& x, const std::string& text);
// The window's WM_NORMAL_HINTS minimum and maximum size, each -1 when unset.
struct window_size_hints {
    int min_width = -1;
    int min_height = -1;
    int max_width = -1;
    int max_height = -1;
};
window_size_hints window_size_limits_of(x_connection& x, x_window window);
// Paints the root window (the desktop behind every window) in one colour.
void paint_root(x_connection& x, std::uint32_t rgb);
// A window of one colour over the given screen rectangle, which no window
// manager touches (override-redirect); it is mapped and on top when this
// returns. Destroying it exposes what it covered.
x_window cover_screen(x_connection& x, int left, int top, int width, int height, std::uint32_t rgb);

// Presses and releases the key of keysym, with the modifier keysyms held.
void press_key(x_connection& x, unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
// Presses and releases each key in turn, sent to the server in one batch.
void press_keys_at_once(x_connection& x, const std::vector<unsigned long>& keysyms);
void key_down(x_connection& x, unsigned long keysym);
void key_up(x_connection& x, unsigned long keysym);
// Types text of digits, letters, space and simple punctuation.
void type_text(x_connection& x, const std::string& text);
// Resizes window from this connection, as another client may; no window
// manager stands between when the test's server runs none.
void resize_window(x_connection& x, x_window window, int width, int height);
// A side larger than any GL driver draws into (llvmpipe's limit is 16384
// pixels), and than the X server would take in one image.
constexpr int oversized_side = 32767;
// Destroys window from this connection, as a window-closing tool does
// without a window manager.
void destroy_window(x_connection& x, x_window window);
// The window manager's close button: a WM_DELETE_WINDOW message.
void send_close_request(x_connection& x, x_window window);

// A 32-bit property of the window as its values (Xlib's longs), empty when
// it is not set; and a text property as its bytes.
std::vector<unsigned long> window_property_values(x_connection& x, x_window window, const char* name);
std::string window_text_property(x_connection& x, x_window window, const char* name);
// WM_CLASS as "name/class".
std::string window_class(x_connection& x, x_window window);

// The window's pixels as 0x00RRGGBB, row by row; empty when it cannot be read.
std::vector<std::uint32_t> window_pixels(x_connection& x, x_window window, int width, int height);

// The process that owns window (its _NET_WM_PID), -1 when it names none.
pid_t window_owner(x_connection& x, x_window window);

// How long a picture must read the same while none of the programs that
// draw it is busy before a wait for it gives up: nothing is coming that
// would change it.
constexpr std::chrono::milliseconds picture_settle_time{1500};

// Tells a wait for a picture when to give up: as soon as what it waits for
// cannot come any more, because a program that draws the picture (the
// program under test, a window manager) has ended, or because the picture
// has read the same for picture_settle_time while none of them was busy (no
// thread of theirs seen running, or waiting to run, twice in a row). The
// limit only ends a picture that keeps changing, or one whose drawers are
// unknown (a pid of -1).
struct picture_watch {
    picture_watch(std::vector<pid_t> drawers, std::chrono::milliseconds limit);
    // Takes the newest reading, as text that changes with the picture
    // (decoded rows, a size); false when the wait gives up, and why then
    // says why.
    bool goes_on(const std::string& reading);

    std::vector<pid_t> drawers;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point steady_since;
    std::string previous;
    bool first = true;
    bool busy_before = false;
    std::string why;
};

// The rows of a screen as a failure message shows them: each row that is
// not empty, with its number.
std::string describe_screen(const screen_text& screen);

// Reads the window's 640x400 screen until row (1-based) starts with text;
// a wait that gives up (picture_watch, its drawer the window's owner) fails
// the running test with why and what the screen shows. Returns the last
// screen read.
screen_text wait_for_row(x_connection& x, x_window window, int row, const std::string& text,
                         std::chrono::milliseconds limit);
