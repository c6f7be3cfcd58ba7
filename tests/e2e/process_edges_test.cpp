// The real program against its process's edges: a floating-point signal
// from outside while keys come in, a signal that ends it while a box is up,
// no standard streams at start, the display named on the command line, no
// /proc, and the leak check at the end of a run.
#include "tests/e2e/probe_test.h"
#include "tests/e2e/program_texts.h"
#include "tests/support/leak_checker.h"

#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr auto end_limit = probe_end_limit;
constexpr auto gone_limit = probe_gone_limit;

double ms_since(steady::time_point t)
{
    return std::chrono::duration<double, std::milli>(steady::now() - t).count();
}

class process_edges : public probe_test {
  protected:
    // The probe at its second question, its first error box answered Yes.
    x_window start_at_second_question(program_run& run, const std::vector<std::string>& arguments,
                                      void (*prepare)() = nullptr)
    {
        start_program(run, AGE_ERROR_PROBE, arguments, prepare);
        const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
        if (window != 0) {
            bring_into_view(x, window);
            wait_for_row(x, window, 4, "? ", screen_limit);
        }
        return window;
    }
};

// Three runs (AGE_SOAK_RUNS for more), the signal sent at a different
// moment of a stream of keys each time: every run shows the critical-error
// box and ends after it with status 0. A box shown from inside the handler
// could hang on a lock that the interrupted thread held.
TEST_F(process_edges, floating_point_signal_while_keys_are_typed_shows_the_box_and_ends)
{
    std::mt19937 random(20);
    std::uniform_int_distribution<int> batches_before(0, 12);
    const std::vector<unsigned long> keys{XK_1, XK_9, XK_BackSpace, XK_8, XK_a, XK_BackSpace, XK_period};
    const int attempts = soak_runs(3);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        program_run run;
        ASSERT_NE(start_at_second_question(run, {"yes"}), 0U) << program_log(run);
        const int before = batches_before(random);
        const auto deadline = steady::now() + end_limit;
        bool signalled = false;
        for (int batch = 0; steady::now() < deadline; ++batch) {
            if (batch == before) {
                kill(run.pid, SIGFPE);
                signalled = true;
            }
            press_keys_at_once(x, keys);
            if (signalled && wait_for_end(run, 5ms)) {
                break;
            }
        }
        ASSERT_TRUE(wait_for_end(run, 0ms)) << "hung after the signal";
        EXPECT_EQ(run.status, 0) << program_log(run);
        const std::string log = program_log(run);
        EXPECT_NE(log.find("[Critical Error] Division by zero\n"), std::string::npos) << log;
        EXPECT_NE(log.find("(scripted box [Critical Error] Division by zero: OK)"), std::string::npos) << log;
    }
}

// A signal that ends the program while its box is up ends the box too:
// the box process and the one it forked (as SDL's does), and their window.
TEST_F(process_edges, ended_while_a_box_is_up_it_leaves_no_process_and_no_window)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        program_run run;
        start_program(run, AGE_ERROR_PROBE, {"hold"});
        const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
        ASSERT_NE(window, 0U) << program_log(run);
        const x_window box = find_program_window(x, error_box_caption, -1, appear_limit);
        ASSERT_NE(box, 0U) << "no box: " << program_log(run);
        EXPECT_GE(processes_running(AGE_ERROR_PROBE).size(), 3U) << "the program, its box process and the box's own";

        kill(run.pid, signal);
        const auto sent = steady::now();
        ASSERT_TRUE(wait_for_end(run, end_limit));
        EXPECT_EQ(run.status, 128 + signal);
        all_gone(x, AGE_ERROR_PROBE, {window, box}, gone_limit);
        EXPECT_TRUE(processes_running(AGE_ERROR_PROBE).empty()) << "a process of the program is left";
        EXPECT_FALSE(window_exists(x, box)) << "the box is still on the screen";
        EXPECT_FALSE(window_exists(x, window)) << "the program's window is still on the screen";
        RecordProperty(std::string("all_gone_after_ms_") + std::to_string(signal), static_cast<int>(ms_since(sent)));
    }
}

void without_standard_streams()
{
    close(0);
    close(1);
    close(2);
}

std::string descriptor_target(pid_t pid, int fd)
{
    char target[256];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "(closed)";
}

// Started with descriptors 0 to 2 closed, the program has them on
// /dev/null before it connects anywhere, so no connection takes them and
// the error box's line goes nowhere; the run is a normal one.
TEST_F(process_edges, started_without_standard_streams_writes_nothing_into_a_connection)
{
    program_run run;
    const x_window window = start_at_second_question(run, {"yes"}, without_standard_streams);
    ASSERT_NE(window, 0U);
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(descriptor_target(run.pid, fd), "/dev/null") << "descriptor " << fd;
    }
    type_text(x, "2014");
    press_key(x, XK_Return);
    const auto screen = wait_for_row(x, window, 25, closing_prompt, screen_limit);
    EXPECT_EQ(right_trimmed(screen[24]), closing_prompt);
    press_key(x, XK_space);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    EXPECT_EQ(run.status, 0);
}

std::string unused_display;

void on_unused_display()
{
    setenv("DISPLAY", unused_display.c_str(), 1);
}

// freeglut opens the display that -display names: so does every other
// part, the checks at start and the boxes among them, whatever DISPLAY
// says (this test's display, or one with no server).
TEST_F(process_edges, the_display_named_on_the_command_line_is_the_display_of_every_part)
{
    own_x_server other;
    ASSERT_TRUE(other.start());
    unused_display = free_display_name();
    struct display_case {
        const char* what;
        void (*prepare)();
    };
    const display_case cases[] = {
        {"DISPLAY names this test's display", nullptr},
        {"DISPLAY names a display with no server", on_unused_display},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_run run;
        start_program(run, AGE_ERROR_PROBE, {"hold", "-display", other.display}, c.prepare);
        {
            const display_override on_other(other.display);
            x_connection there;
            ASSERT_TRUE(there);
            EXPECT_NE(find_program_window(there, default_window_title, run.pid, appear_limit), 0U) << program_log(run);
            EXPECT_NE(find_program_window(there, error_box_caption, -1, appear_limit), 0U)
                << "no box on the named display: " << program_log(run);
        }
        EXPECT_EQ(find_program_window(x, error_box_caption, -1, 0ms), 0U) << "a box on DISPLAY's display";
        kill_program(run);
        EXPECT_TRUE(all_gone(x, AGE_ERROR_PROBE, {}, gone_limit));
    }
}

// What the child of the test without /proc needs to know before it starts.
struct without_proc_case {
    std::string directory; // where it is started, with the file in it
};
without_proc_case without_proc_child;

constexpr const char* handover_trailer = "(unique-tag:=/@*$+-)chain123.tmp";
constexpr const char* handover_name = "chain123.tmp";
constexpr const char* handover_text = "a file that happens to have the hand-over's name";

// Exit status of a child whose namespace could not be made.
constexpr int no_namespace_status = 125;

void write_id_map(const char* file, const std::string& map)
{
    std::ofstream out(file);
    out << map;
}

// Started in the directory of the case, with /proc covered by an empty file
// system in a mount namespace of its own: no /proc/self/exe, so the
// executable's directory cannot be found. Only what a sanitizer reads
// leads back to the real /proc, kept out of the way: each process's own
// maps and task list, and this process's by its number, which it keeps
// through exec.
void without_proc()
{
    const std::string& directory = without_proc_child.directory;
    if (chdir(directory.c_str()) != 0) {
        _exit(no_namespace_status);
    }
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            _exit(no_namespace_status);
        }
        write_id_map("/proc/self/setgroups", "deny");
        write_id_map("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        write_id_map("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    const std::string real = directory + "/real";
    const std::string own = std::to_string(getpid());
    bool covered = mkdir(real.c_str(), 0700) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("/proc", real.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                   mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && mkdir("/proc/self", 0755) == 0 &&
                   mkdir(("/proc/" + own).c_str(), 0755) == 0;
    for (const std::string& process : {std::string("self"), own}) {
        for (const char* entry : {"/maps", "/task"}) {
            std::string from = real;
            from.append("/").append(process).append(entry);
            std::string to = "/proc/";
            to.append(process).append(entry);
            covered = covered && symlink(from.c_str(), to.c_str()) == 0;
        }
    }
    if (!covered) {
        _exit(no_namespace_status);
    }
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Without /proc the executable's directory cannot be found and the working
// directory stays the one it was started in: a file there under the
// hand-over's name is not the hand-over, and stays. The box still shows,
// from a box process started from the executable's path as it was run.
TEST_F(process_edges, without_proc_no_hand_over_is_taken_and_the_box_still_shows)
{
    char pattern[] = "/tmp/age-noproc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    without_proc_child.directory = pattern;
    const std::string file = without_proc_child.directory + "/" + handover_name;
    std::ofstream(file) << handover_text;

    program_run run;
    const x_window window = start_at_second_question(run, {"yes", handover_trailer}, without_proc);
    if (wait_for_end(run, 0ms) && run.status == no_namespace_status) {
        GTEST_SKIP() << "no mount namespace for this test's user";
    }
    ASSERT_NE(window, 0U) << program_log(run);
    EXPECT_EQ(file_text(file), handover_text) << "the file was taken";
    const std::string log = program_log(run);
    EXPECT_NE(log.find("(scripted box [Unhandled Error #6] Line:3\nOverflow\nContinue?: Yes)"), std::string::npos)
        << "no box: " << log;
    send_close_request(x, window);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    EXPECT_EQ(run.status, 0) << program_log(run);
    std::remove(file.c_str());
    rmdir((without_proc_child.directory + "/real").c_str());
    rmdir(without_proc_child.directory.c_str());
}

// With the leak check on, whatever the environment says.
[[maybe_unused]] void with_leak_check()
{
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(given != nullptr ? given : "") + ":detect_leaks=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

TEST_F(process_edges, the_leak_check_finds_no_leak_of_the_programs_own_in_a_whole_run)
{
#if !defined(AGE_HAVE_LSAN_INTERFACE)
    GTEST_SKIP() << "needs LeakSanitizer";
#else
    program_run run;
    start_program(run, AGE_PROGRAM, {}, with_leak_check);
    const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
    ASSERT_NE(window, 0U) << program_log(run);
    bring_into_view(x, window);
    wait_for_row(x, window, 3, "? ", screen_limit);
    type_text(x, "1990");
    press_key(x, XK_Return);
    wait_for_row(x, window, 5, "? ", screen_limit);
    type_text(x, "2014");
    press_key(x, XK_Return);
    wait_for_row(x, window, 25, closing_prompt, screen_limit);
    press_key(x, XK_space);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    EXPECT_EQ(run.status, 0) << program_log(run);
    EXPECT_EQ(program_log(run).find("LeakSanitizer"), std::string::npos) << program_log(run);
#endif
}

// The probe leaks a block on purpose: a run that ends through end_process
// reports it, so the check above is not silent for want of running.
TEST_F(process_edges, the_leak_check_runs_at_the_end_of_a_run)
{
#if !defined(AGE_HAVE_LSAN_INTERFACE)
    GTEST_SKIP() << "needs LeakSanitizer";
#else
    program_run run;
    const x_window window = start_at_second_question(run, {"leak"}, with_leak_check);
    ASSERT_NE(window, 0U) << program_log(run);
    send_close_request(x, window);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    const std::string log = program_log(run);
    EXPECT_NE(run.status, 0) << log;
    EXPECT_NE(log.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << log;
    EXPECT_NE(log.find("planted_leak"), std::string::npos) << log;
#endif
}

} // namespace
