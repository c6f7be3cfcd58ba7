// The real program's boxes at the edges of their processes' lives: a box
// process that dies, on the program thread, the signal thread or the main
// thread; a terminal that stops every background process group that writes
// to it; the box's watch killed; an inherited ignored SIGCHLD; and the
// box's start by hand, which must be an ordinary start.
#include "runtime/platform/box_process.h"
#include "tests/e2e/probe_test.h"
#include "tests/e2e/program_texts.h"

#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr auto end_limit = probe_end_limit;
constexpr auto gone_limit = probe_gone_limit;

const char* const signal_box_caption = "Critical Error";
const char* const alert_caption = "Alert";

// The box process the program started for the box captioned caption: a
// child of the program with the box's arguments; -1 when none comes within
// the limit.
pid_t wait_for_box_process(pid_t program, const std::string& caption, std::chrono::milliseconds limit)
{
    const auto deadline = steady::now() + limit;
    do {
        for (const pid_t child : children_of(program)) {
            const std::vector<std::string> arguments = process_arguments(child);
            if (arguments.size() >= 3 && arguments[0] == box_process_name && arguments[2] == caption) {
                return child;
            }
        }
        std::this_thread::sleep_for(5ms);
    } while (steady::now() < deadline);
    return -1;
}

class box_edges : public probe_test {
  protected:
    // No process of the probe is left, and none of the windows.
    bool all_gone(const std::vector<x_window>& windows) { return ::all_gone(x, AGE_ERROR_PROBE, windows, gone_limit); }
};

// As on Linux before 5.3, which has no process descriptors: pidfd_open
// fails with ENOSYS, for the program and all it starts.
void without_process_descriptors()
{
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
#endif
}

// A critical box whose process is ended (by a person, an out-of-memory
// killer) counts as a box that could not be shown: the program ends as
// after that box, with status 0, and nothing of either box is left. Both
// boxes are up: the error box on the program thread, the critical one of a
// floating-point signal on the signal thread.
TEST_F(box_edges, a_critical_box_whose_process_ends_ends_the_program)
{
    struct ending {
        const char* what;
        int signal;
        void (*prepare)();
    };
    const ending endings[] = {
        {"terminated", SIGTERM, nullptr},
        {"killed", SIGKILL, nullptr},
        {"killed, no process descriptors", SIGKILL, without_process_descriptors},
    };
    for (const auto& [what, signal, prepare] : endings) {
        SCOPED_TRACE(what);
        program_run run;
        start_program(run, AGE_ERROR_PROBE, {"hold"}, prepare);
        const x_window box = find_program_window(x, error_box_caption, -1, appear_limit);
        ASSERT_NE(box, 0U) << program_log(run);
        kill(run.pid, SIGFPE);
        const x_window signal_box = find_program_window(x, signal_box_caption, -1, appear_limit);
        ASSERT_NE(signal_box, 0U) << program_log(run);
        const pid_t box_process = wait_for_box_process(run.pid, signal_box_caption, appear_limit);
        ASSERT_GT(box_process, 0);

        kill(box_process, signal);
        ASSERT_TRUE(wait_for_end(run, end_limit)) << "still waiting for a box that is gone";
        EXPECT_EQ(run.status, 0) << program_log(run);
        EXPECT_TRUE(all_gone({box, signal_box})) << "a box or a process of the program is left";
    }
}

void with_gl_version_one()
{
    // GLEW refuses a GL below 1.1: its "Alert" box comes from the main
    // thread, while the window is being made.
    setenv("MESA_GL_VERSION_OVERRIDE", "1.0", 1);
}

// A box asked from the main thread whose process is killed: the window
// goes on (it draws the program's screen) and can be closed.
TEST_F(box_edges, the_main_thread_goes_on_when_its_box_process_is_killed)
{
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"hold"}, with_gl_version_one);
    const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
    ASSERT_NE(window, 0U) << program_log(run);
    const pid_t alert_process = wait_for_box_process(run.pid, alert_caption, appear_limit);
    ASSERT_GT(alert_process, 0) << program_log(run);
    const pid_t error_process = wait_for_box_process(run.pid, error_box_caption, appear_limit);
    ASSERT_GT(error_process, 0) << program_log(run);

    kill(alert_process, SIGKILL);
    bring_into_view(x, window);
    const auto screen = wait_for_row(x, window, 2, first_question, screen_limit);
    EXPECT_EQ(right_trimmed(screen[1]), first_question) << "the window does not draw";
    // The program thread's box goes the same way; then the window closes.
    kill(error_process, SIGKILL);
    wait_for_row(x, window, 4, "? ", screen_limit);
    send_close_request(x, window);
    ASSERT_TRUE(wait_for_end(run, end_limit)) << "the window cannot be closed";
    EXPECT_EQ(run.status, 0) << program_log(run);
    EXPECT_TRUE(all_gone({window}));
}

// The watch of a box is killed; the program ends later, and the box and
// every process of it end with the program all the same.
TEST_F(box_edges, without_its_watch_a_box_still_ends_with_the_program)
{
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"hold"});
    const x_window box = find_program_window(x, error_box_caption, -1, appear_limit);
    ASSERT_NE(box, 0U) << program_log(run);
    const pid_t box_process = wait_for_box_process(run.pid, error_box_caption, appear_limit);
    ASSERT_GT(box_process, 0);
    // The watch is the box process's first child; the box's window comes
    // from the one it forks next.
    const std::vector<pid_t> children = children_of(box_process);
    ASSERT_GE(children.size(), 2U) << "the watch and the box's own process";
    kill(children.front(), SIGKILL);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(window_exists(x, box)) << "the box went with its watch";

    kill(run.pid, SIGTERM);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_TRUE(all_gone({box})) << "the box outlived the program";
}

// The terminal the program runs in, with tostop set: a process group in
// the background that writes to it is stopped. The program leads the
// terminal's session and is its foreground group.
std::string terminal_name;

void on_stopping_terminal()
{
    setsid();
    const int terminal = open(terminal_name.c_str(), O_RDWR);
    termios modes{};
    tcgetattr(terminal, &modes);
    modes.c_lflag |= TOSTOP;
    tcsetattr(terminal, TCSANOW, &modes);
    dup2(terminal, 1);
    dup2(terminal, 2);
    close(terminal);
}

// Started from such a terminal, the box's processes (which used to write
// to it from a group of their own) are never stopped: the box is answered
// and the program goes on.
TEST_F(box_edges, a_terminal_that_stops_background_writers_does_not_stop_a_box)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    terminal_name = ptsname(master);
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"yes"}, on_stopping_terminal);
    const x_window window = find_program_window(x, default_window_title, run.pid, appear_limit);
    ASSERT_NE(window, 0U);
    bring_into_view(x, window);
    const auto screen = wait_for_row(x, window, 4, "? ", screen_limit);
    EXPECT_EQ(right_trimmed(screen[3]), "?") << "the box was never answered";
    send_close_request(x, window);
    ASSERT_TRUE(wait_for_end(run, end_limit));
    EXPECT_EQ(run.status, 0);
    // What reached the terminal: the box's line and its answer, from the
    // program.
    char text[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    const ssize_t got = read(master, text, sizeof text);
    const std::string shown = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
    EXPECT_NE(shown.find("Continue?: Yes)"), std::string::npos) << shown;
    close(master);
}

void with_child_signal_ignored()
{
    std::signal(SIGCHLD, SIG_IGN);
}

// Started with SIGCHLD ignored (a shell or service may pass that on), the
// box library can still wait for its own process: No in the error box
// arrives as No, and the program ends.
TEST_F(box_edges, an_inherited_ignored_child_signal_loses_no_answer)
{
    program_run run;
    start_program(run, AGE_ERROR_PROBE, {"no"}, with_child_signal_ignored);
    ASSERT_TRUE(wait_for_end(run, end_limit)) << "the program went on after No";
    EXPECT_EQ(run.status, 0);
    const std::string log = program_log(run);
    const std::string answered = "(scripted box [Unhandled Error #6] Line:3\nOverflow\nContinue?: No)\n";
    EXPECT_NE(log.find(answered), std::string::npos) << log;
    EXPECT_EQ(log.find("(scripted box", log.find(answered) + 1), std::string::npos) << "more than one box: " << log;
}

// How a start by hand names box mode.
struct hand_start {
    const char* what;
    // The started process leads a group of its own (as a job of an
    // interactive shell does) rather than its parent's.
    bool own_group;
    // The arguments after the box's name, the token among them.
    std::vector<std::string> arguments;
    // Written into the socket by the starter itself before it starts.
    std::string sent;
};

// Like `setsid bash -c 'python3 -c "…execv(program, [box name, …])"; echo
// survived'`: a session leader that starts the program with the box's name,
// its arguments and a socket on descriptor 3, the other end closed, and
// then waits for it.
[[noreturn]] void start_by_hand(const hand_start& start)
{
    setenv(test_owner_variable, std::to_string(getppid()).c_str(), 1);
    setsid();
    const pid_t started = fork();
    if (started == 0) {
        if (start.own_group) {
            setpgid(0, 0);
        }
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            _exit(126);
        }
        if (!start.sent.empty()) {
            [[maybe_unused]] const ssize_t sent = write(ends[0], start.sent.data(), start.sent.size());
        }
        dup2(ends[1], box_process_socket);
        const int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        std::vector<std::string> storage{box_process_name};
        storage.insert(storage.end(), start.arguments.begin(), start.arguments.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        for (auto& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        execv(AGE_ERROR_PROBE, argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(started, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(42);
}

// Box mode started by hand is an ordinary start: the program's window, and
// the one who started it survives. Only a box process that the program
// spawned itself shows a box and ends its group.
TEST_F(box_edges, box_mode_started_by_hand_is_an_ordinary_start)
{
    const std::string token(2 * box_token_bytes, 'a');
    const std::string token_bytes(box_token_bytes, '\xaa');
    const hand_start starts[] = {
        {"the old arguments, in the starter's group", false, {"4100", "Caption", "Text"}, ""},
        {"the old arguments, in a group of its own", true, {"4100", "Caption", "Text"}, ""},
        {"a made-up token, nothing in the socket", true, {"4100", "Caption", "Text", token}, ""},
        {"the token in the socket, by the socket's own maker", true, {"4100", "Caption", "Text", token}, token_bytes},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        const pid_t starter = fork();
        if (starter == 0) {
            start_by_hand(start);
        }
        const x_window window = find_program_window(x, default_window_title, -1, appear_limit);
        EXPECT_NE(window, 0U) << "no ordinary start";
        for (const pid_t pid : processes_running(AGE_ERROR_PROBE)) {
            kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(starter, &status, 0), starter);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42)
            << "the starter did not survive: " << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exited");
        EXPECT_TRUE(all_gone({window}));
    }
}

} // namespace
