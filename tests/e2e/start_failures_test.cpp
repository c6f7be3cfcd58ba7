// The real program when it cannot run: every failure of start-up, and the
// loss of the X connection, ends with status 1 and one line on standard
// error that names the cause. With standard error a pipe that nobody reads
// (closed, or open and full) or a terminal whose output is held (Ctrl+S)
// the status stays 1 (no broken-pipe signal, no write that waits), and a
// box still shows.
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#ifndef AGE_ERROR_PROBE
#error "AGE_ERROR_PROBE must name the error-box test build of the program"
#endif

namespace {

using namespace std::chrono_literals;

// Generous: each case ends before the window would appear; one that takes
// this long is hung, not slow.
constexpr auto end_limit = 20s;

// What standard error is for the child.
enum class standard_error {
    log,
    // a pipe whose reading end is already closed
    broken_pipe,
    // a pipe (a FIFO) that this test holds open for reading, full, and never reads
    full_pipe,
    // a terminal whose output is held, as Ctrl+S holds it
    held_terminal,
};

const char* described(standard_error kind)
{
    switch (kind) {
    case standard_error::log:
        return "standard error to the log";
    case standard_error::broken_pipe:
        return "standard error a pipe nobody reads";
    case standard_error::full_pipe:
        return "standard error a full pipe nobody reads";
    case standard_error::held_terminal:
        return "standard error a terminal whose output is held";
    }
    return "";
}

constexpr standard_error every_standard_error[] = {standard_error::log, standard_error::broken_pipe,
                                                   standard_error::full_pipe, standard_error::held_terminal};

// What the child of each case gets, set before it starts.
struct case_environment {
    std::string display;
    std::string authority;
    rlim_t descriptor_limit = 0;
    standard_error error_stream = standard_error::log;
    // The FIFO or the terminal that the child opens as its standard error.
    std::string error_stream_path;
} child;

// The stream of a full pipe or a held terminal, made by the test and kept
// by it, so that it stays full or held while the child runs.
class blocked_stream {
  public:
    explicit blocked_stream(standard_error kind)
    {
        if (kind == standard_error::full_pipe) {
            make_full_pipe();
        } else if (kind == standard_error::held_terminal) {
            make_held_terminal();
        }
    }
    ~blocked_stream()
    {
        for (const int fd : {held, terminal}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!directory.empty()) {
            unlink(child.error_stream_path.c_str());
            rmdir(directory.c_str());
        }
    }
    blocked_stream(const blocked_stream&) = delete;
    blocked_stream& operator=(const blocked_stream&) = delete;

  private:
    int held = -1;
    int terminal = -1;
    std::string directory;

    // Opened for reading and writing, so a reader stays, then filled.
    void make_full_pipe()
    {
        char pattern[] = "/tmp/age-fifo-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        directory = pattern;
        child.error_stream_path = directory + "/stream";
        if (mkfifo(child.error_stream_path.c_str(), 0600) != 0) {
            return;
        }
        held = open(child.error_stream_path.c_str(), O_RDWR | O_NONBLOCK);
        const char block[4096] = {};
        while (held >= 0 && write(held, block, sizeof block) > 0) {
        }
        while (held >= 0 && write(held, block, 1) > 0) {
        }
    }
    void make_held_terminal()
    {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
            return;
        }
        child.error_stream_path = ptsname(terminal);
        held = open(child.error_stream_path.c_str(), O_RDWR | O_NOCTTY);
        if (held >= 0) {
            tcflow(held, TCOOFF);
        }
    }
};

void open_standard_error(const char* path, int flags)
{
    const int fd = open(path, flags);
    if (fd >= 0) {
        dup2(fd, 2);
        close(fd);
    }
}

void finish_child()
{
    switch (child.error_stream) {
    case standard_error::log:
        break;
    case standard_error::broken_pipe: {
        int ends[2];
        if (pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], 2);
            close(ends[1]);
        }
        break;
    }
    case standard_error::full_pipe:
        open_standard_error(child.error_stream_path.c_str(), O_WRONLY);
        break;
    case standard_error::held_terminal:
        open_standard_error(child.error_stream_path.c_str(), O_WRONLY | O_NOCTTY);
        break;
    }
}

void on_case_display()
{
    setenv("DISPLAY", child.display.c_str(), 1);
    finish_child();
}

void without_display()
{
    unsetenv("DISPLAY");
    finish_child();
}

void without_authorisation()
{
    setenv("DISPLAY", child.display.c_str(), 1);
    setenv("XAUTHORITY", "/nonexistent/.Xauthority", 1);
    finish_child();
}

void without_gl_driver()
{
    setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
    finish_child();
}

void with_descriptor_limit()
{
    const rlimit limit{child.descriptor_limit, child.descriptor_limit};
    setrlimit(RLIMIT_NOFILE, &limit);
    finish_child();
}

// A default thread stack larger than any machine can give: the first
// thread start-up makes cannot start.
void with_huge_thread_stacks()
{
    const rlimit limit{10'000'000'000'000ULL, 10'000'000'000'000ULL};
    setrlimit(RLIMIT_STACK, &limit);
    finish_child();
}

std::string first_line(const std::string& log)
{
    return log.substr(0, log.find('\n'));
}

// Runs the real program under prepare with every kind of standard error:
// status 1 each time, and the log one line that starts with expected.
void expect_one_line_and_status_one(void (*prepare)(), const std::string& expected)
{
    for (const standard_error kind : every_standard_error) {
        SCOPED_TRACE(described(kind));
        child.error_stream = kind;
        const blocked_stream stream(kind);
        program_run run;
        start_program(run, AGE_PROGRAM, {}, prepare);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running";
        EXPECT_EQ(run.status, 1) << program_log(run);
        if (kind == standard_error::log) {
            const std::string log = program_log(run);
            EXPECT_EQ(first_line(log).rfind(expected, 0), 0U) << log;
            EXPECT_EQ(log, first_line(log) + "\n") << "one line";
        }
    }
    child.error_stream = standard_error::log;
}

bool have_display()
{
    return std::getenv("DISPLAY") != nullptr;
}

// The display the tests run on; empty when there is none.
std::string test_display()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

TEST(start_failures, no_display_at_all)
{
    expect_one_line_and_status_one(without_display, "No X display (DISPLAY is not set): the window cannot be opened.");
}

TEST(start_failures, no_server_on_the_display)
{
    child.display = free_display_name();
    expect_one_line_and_status_one(on_case_display,
                                   "No X display '" + child.display + "': the window cannot be opened.");
}

// An authorisation file of one MIT-MAGIC-COOKIE-1 entry for any display,
// which makes the server refuse every client that does not present it.
std::string write_cookie_file()
{
    char name[] = "/tmp/age-auth-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        return {};
    }
    close(fd);
    std::ofstream out(name, std::ios::binary);
    const auto field = [&out](const std::string& bytes) {
        out.put(static_cast<char>(bytes.size() >> 8)).put(static_cast<char>(bytes.size() & 0xFF)) << bytes;
    };
    out.put('\xFF').put('\xFF'); // any address family
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field("0123456789abcdef");
    return name;
}

TEST(start_failures, refused_authorisation_names_the_servers_reason)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    const std::string cookies = write_cookie_file();
    ASSERT_FALSE(cookies.empty());
    own_x_server server;
    ASSERT_TRUE(server.start(1024, 768, {"-auth", cookies}));
    child.display = server.display;
    expect_one_line_and_status_one(without_authorisation,
                                   "The X server of display '" + server.display +
                                       "' refused the connection: Authorization required, but no authorization "
                                       "protocol specified.");
    std::remove(cookies.c_str());
}

TEST(start_failures, display_without_glx)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    own_x_server server;
    ASSERT_TRUE(server.start(1024, 768, {"-extension", "GLX"}));
    child.display = server.display;
    expect_one_line_and_status_one(on_case_display, "The window cannot be opened: the X display '" + server.display +
                                                        "' has no GLX extension.");
}

TEST(start_failures, no_gl_driver_to_load)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    expect_one_line_and_status_one(without_gl_driver,
                                   "The window cannot be opened: no GL driver could be loaded for direct rendering "
                                   "on the X display '" +
                                       test_display() + "'.");
}

TEST(start_failures, too_few_descriptors_names_the_limit)
{
    if (!have_display()) {
        GTEST_SKIP() << "the display would fail first";
    }
    for (const rlim_t limit : {rlim_t{4}, rlim_t{5}}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        child.descriptor_limit = limit;
        expect_one_line_and_status_one(with_descriptor_limit, "Too few file descriptors: the limit (ulimit -n) is " +
                                                                  std::to_string(limit) + ", which leaves ");
    }
}

bool memory_is_overcommitted_always()
{
    std::ifstream in("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    in >> mode;
    return mode == 1;
}

TEST(start_failures, a_thread_that_cannot_start_is_named)
{
#if defined(AGE_SANITIZED_THREADS)
    GTEST_SKIP() << "ThreadSanitizer cannot lay out its memory under such a stack limit";
#endif
    if (memory_is_overcommitted_always()) {
        GTEST_SKIP() << "this machine would give even a thread stack of 10 TB";
    }
    expect_one_line_and_status_one(with_huge_thread_stacks, "The signal thread cannot be started: ");
}

// The server goes away under the running program: status 1 and one line.
TEST(start_failures, lost_connection_ends_with_status_one)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    for (const standard_error kind : every_standard_error) {
        SCOPED_TRACE(described(kind));
        own_x_server server;
        ASSERT_TRUE(server.start());
        child.display = server.display;
        child.error_stream = kind;
        const blocked_stream stream(kind);
        program_run run;
        start_program(run, AGE_PROGRAM, {}, on_case_display);
        child.error_stream = standard_error::log;
        const std::string saved_display = test_display();
        setenv("DISPLAY", server.display.c_str(), 1);
        {
            x_connection x;
            ASSERT_TRUE(x);
            const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
            ASSERT_NE(window, 0U) << program_log(run);
            bring_into_view(x, window);
            wait_for_row(x, window, 3, "? ", screen_limit);
            server.stop();
            // Its server is gone: closing it would end this test program.
            forget_connection(x);
        }
        setenv("DISPLAY", saved_display.c_str(), 1);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running after the X server went away";
        EXPECT_EQ(run.status, 1) << program_log(run);
        if (kind == standard_error::log) {
            EXPECT_EQ(program_log(run), "The X server connection was lost.\n");
        }
    }
}

// The server goes away while a box is up: the box's own process loses its
// connection too, and nothing of it reaches standard error. The box's line
// and the line of status 1 are all there is.
TEST(start_failures, lost_connection_while_a_box_is_up_brings_only_the_programs_lines)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    own_x_server server;
    ASSERT_TRUE(server.start());
    child.display = server.display;
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"hold"}, on_case_display);
    {
        const display_override on_server(server.display);
        x_connection x;
        ASSERT_TRUE(x);
        ASSERT_NE(find_program_window(x, "Unhandled Error #6", -1, appear_limit), 0U) << program_log(run);
        server.stop();
        forget_connection(x);
    }
    ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running after the X server went away";
    EXPECT_EQ(run.status, 1) << program_log(run);
    // Whatever the box's processes would write is written by their end.
    x_connection here;
    EXPECT_TRUE(all_gone(here, AGE_ERROR_PROBE, {}, end_limit)) << "a box process is left";
    EXPECT_EQ(program_log(run),
              "[Unhandled Error #6] Line:3\nOverflow\nContinue?\nThe X server connection was lost.\n");
}

void with_gl_library_lines()
{
    // The GL library then writes lines of its own on standard error each
    // time it loads the driver, at start and for the window.
    setenv("LIBGL_DEBUG", "verbose", 1);
    finish_child();
}

// A library's own lines to a stream that takes nothing hold nothing up:
// the window opens and shows the program's screen, and closes as always.
TEST(start_failures, a_library_line_to_a_blocked_standard_error_holds_nothing_up)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    for (const standard_error kind : {standard_error::full_pipe, standard_error::held_terminal}) {
        SCOPED_TRACE(described(kind));
        child.error_stream = kind;
        const blocked_stream stream(kind);
        program_run run;
        start_program(run, AGE_PROGRAM, {}, with_gl_library_lines);
        child.error_stream = standard_error::log;
        const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
        ASSERT_NE(window, 0U) << "no window";
        bring_into_view(x, window);
        const auto screen = wait_for_row(x, window, 3, "? ", screen_limit);
        EXPECT_EQ(right_trimmed(screen[2]), "?") << "the window does not draw";
        send_close_request(x, window);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running after the close";
        EXPECT_EQ(run.status, 0);
    }
}

// The box writes itself to standard error first; a stream that takes
// nothing must not keep it from showing, on the program thread (the error
// box) or on the signal thread (a floating-point signal from outside).
TEST(start_failures, a_box_still_shows_whatever_standard_error_is)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    for (const standard_error kind : every_standard_error) {
        SCOPED_TRACE(described(kind));
        child.error_stream = kind;
        const blocked_stream stream(kind);
        program_run run;
        start_program(run, AGE_ERROR_PROBE, {"hold"}, finish_child);
        child.error_stream = standard_error::log;
        const x_window box = find_program_window(x, "Unhandled Error #6", -1, appear_limit);
        EXPECT_NE(box, 0U) << "no box";
        x_window signal_box = 0;
        if (box != 0) {
            kill(run.pid, SIGFPE);
            signal_box = find_program_window(x, "Critical Error", -1, appear_limit);
            EXPECT_NE(signal_box, 0U) << "no box for the signal";
        }
        EXPECT_FALSE(wait_for_end(run, 0ms)) << "status " << run.status;
        kill_program(run);
        ASSERT_TRUE(all_gone(x, AGE_ERROR_PROBE, {box, signal_box}, end_limit));
    }
}

} // namespace
