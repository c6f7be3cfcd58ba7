// The real program when it cannot run: every failure of start-up, and the
// loss of the X connection, ends with status 1 and one line on standard
// error that names the cause; with standard error a pipe that nobody reads
// the status stays 1 (no broken-pipe signal), and a box still shows.
#include "tests/e2e/program_texts.h"
#include "tests/support/x_driver.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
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

// What the child of each case gets, set before it starts.
struct case_environment {
    std::string display;
    std::string authority;
    rlim_t descriptor_limit = 0;
    bool broken_standard_error = false;
} child;

// Standard error becomes a pipe whose reading end is already closed.
void break_standard_error()
{
    int ends[2];
    if (pipe(ends) == 0) {
        close(ends[0]);
        dup2(ends[1], 2);
        close(ends[1]);
    }
}

void finish_child()
{
    if (child.broken_standard_error) {
        break_standard_error();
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

// Runs the real program under prepare twice, standard error to the log and
// then to a pipe nobody reads: status 1 both times, and the log one line
// that starts with expected.
void expect_one_line_and_status_one(void (*prepare)(), const std::string& expected)
{
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "standard error a pipe nobody reads" : "standard error to the log");
        child.broken_standard_error = broken;
        program_run run;
        start_program(run, AGE_PROGRAM, {}, prepare);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still running";
        EXPECT_EQ(run.status, 1) << program_log(run);
        if (!broken) {
            const std::string log = program_log(run);
            EXPECT_EQ(first_line(log).rfind(expected, 0), 0U) << log;
            EXPECT_EQ(log, first_line(log) + "\n") << "one line";
        }
    }
    child.broken_standard_error = false;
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
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "standard error a pipe nobody reads" : "standard error to the log");
        own_x_server server;
        ASSERT_TRUE(server.start());
        child.display = server.display;
        child.broken_standard_error = broken;
        program_run run;
        start_program(run, AGE_PROGRAM, {}, on_case_display);
        child.broken_standard_error = false;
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
        if (!broken) {
            EXPECT_EQ(program_log(run), "The X server connection was lost.\n");
        }
    }
}

void with_broken_standard_error()
{
    break_standard_error();
}

// The box writes itself to standard error first; a pipe nobody reads must
// not keep it from showing.
TEST(start_failures, a_box_still_shows_with_standard_error_broken)
{
    if (!have_display()) {
        GTEST_SKIP() << "needs an X display";
    }
    x_connection x;
    ASSERT_TRUE(x);
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"hold"}, with_broken_standard_error);
    EXPECT_NE(find_program_window(x, "Unhandled Error #6", -1, appear_limit), 0U) << "no box";
    EXPECT_FALSE(wait_for_end(run, 0ms)) << "status " << run.status;
    kill_program(run);
}

} // namespace
