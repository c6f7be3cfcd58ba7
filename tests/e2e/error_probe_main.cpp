// The program built to fail in statement 3. Its boxes are shown the way the
// program shows them, each by a box process of its own, but answered by a
// scripted responder there instead of SDL. The first argument is the script:
//   yes   answers Yes (and OK)
//   no    answers No (and OK)
//   hold  leaves the box up until the program ends
//   leak  answers like yes, after leaking a block on purpose (the leak
//         check at the end of the run must find it)
// Like SDL's, the responder shows its window from a process it forks (which
// writes a line of its own, and while it holds the box up reads the window's
// events until its connection breaks) and fails when it cannot wait for that process or that process
// fails. The program says on standard error what each box answered, as it
// got the answer back.
#include "program/program_main.h"
#include "runtime/platform/box_process.h"
#include "runtime/platform/error_lines.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/platform_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The script reaches the box processes through their environment.
constexpr const char* script_variable = "AGE_PROBE_BOX_SCRIPT";

// Away from the program's window at (0, 0), whose pixels the tests read.
constexpr int box_x = 700;
constexpr int box_y = 500;

// The box window, titled with the caption, from a process of its own; the
// process ends once the window is up, or stays with it when hold is set.
[[noreturn]] void box_window_process(const char* caption, bool hold, int shown)
{
    // A server busy with the connections of a run that just ended may
    // refuse a new one for a moment.
    Display* display = nullptr;
    for (int tries = 0; tries < 100 && display == nullptr; ++tries) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (display != nullptr) {
        const Window box = XCreateSimpleWindow(display, DefaultRootWindow(display), box_x, box_y, 200, 100, 1, 0, 0);
        XStoreName(display, box, caption);
        XMapWindow(display, box);
        XSync(display, False);
    }
    // A box library may write a line of its own on standard error.
    std::fprintf(stderr, "(box window [%s] up)\n", caption);
    const char up = 1;
    [[maybe_unused]] const ssize_t written = write(shown, &up, 1);
    if (hold) {
        // Until the test ends it, or the server goes: Xlib's own handler
        // then ends the process, with its line on standard error.
        for (;;) {
            XEvent event;
            if (display != nullptr) {
                XNextEvent(display, &event);
            } else {
                pause();
            }
        }
    }
    _exit(0);
}

std::int32_t scripted_box(const char*, const char* caption, std::uint32_t type)
{
    const char* given = std::getenv(script_variable);
    const std::string script = given != nullptr ? given : "yes";
    int shown[2];
    if (pipe(shown) != 0) {
        return box_result_none;
    }
    const pid_t window = fork();
    if (window == 0) {
        close(shown[0]);
        box_window_process(caption, script == "hold", shown[1]);
    }
    close(shown[1]);
    char up = 0;
    [[maybe_unused]] const ssize_t got = read(shown[0], &up, 1);
    close(shown[0]);
    int status = 0;
    if (waitpid(window, &status, 0) != window || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return box_result_none;
    }
    const bool yes_no = (type & box_yes_no) != 0;
    return !yes_no ? box_result_ok : script == "no" ? box_result_no : box_result_yes;
}

const char* answer_name(std::int32_t answer)
{
    switch (answer) {
    case box_result_ok:
        return "OK";
    case box_result_yes:
        return "Yes";
    case box_result_no:
        return "No";
    default:
        return nullptr;
    }
}

// A box that could not be shown answered nothing, and nothing is said.
std::int32_t noted_box(const char* text, const char* caption, std::uint32_t type)
{
    const std::int32_t answer = show_box_in_own_process(text, caption, type);
    if (const char* name = answer_name(answer)) {
        error_line("(scripted box [%s] %s: %s)\n", caption, text, name);
    }
    return answer;
}

// In a thread that ends, so that no stack the check scans keeps the
// pointer. The leak is the point.
// NOLINTBEGIN(clang-analyzer-unix.Malloc)
[[gnu::noinline]] void planted_leak()
{
    auto* block = static_cast<volatile char*>(std::malloc(48));
    if (block != nullptr) {
        block[0] = 1;
    }
}
// NOLINTEND(clang-analyzer-unix.Malloc)

} // namespace

int main(int argc, char** argv)
{
    if (is_box_process(argc, argv)) {
        serve_box_process(argv, scripted_box);
    }
    const std::string script = argc > 1 ? argv[1] : "yes";
    if (script == "leak") {
        std::thread(planted_leak).join();
    }
    setenv(script_variable, script == "leak" ? "yes" : script.c_str(), 1);
    install_x11_platform();
    platform.message_box = noted_box;
    return program_main(argc, argv);
}
