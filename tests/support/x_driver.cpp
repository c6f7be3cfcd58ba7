/*
 * Runs programs on an X display and watches them from outside: it starts and ends child processes,
 * reads their state from /proc, sends keys and requests through Xlib and XTest, and reads windows,
 * properties and pixels back. What it waits for happens in other processes, so the waits on
 * programs and windows poll against a steady-clock deadline. start_program fills a program_run,
 * wait_for_end or kill_program reaps the child once, and both then search its log for missed
 * wake-ups. wait_for_row ties the parts together: it decodes a window's pixels again and again
 * until picture_watch says that more waiting is pointless.
 */
#include "tests/support/x_driver.h"

#include "runtime/base/wake.h"
#include "tests/support/leak_checker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
// After gtest: Xlib defines macros such as None and Bool.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

// Xlib's default handler ends the whole process on a protocol error. With this one, a request
// about a window that has just gone fails through its return value instead, which window_exists
// and the polling loops count on.
int ignore_x_errors(Display*, XErrorEvent*)
{
    return 0;
}

KeyCode keycode_of(Display* d, unsigned long keysym)
{
    return XKeysymToKeycode(d, static_cast<KeySym>(keysym));
}

void fake_key(Display* d, unsigned long keysym, bool down)
{
    const KeyCode code = keycode_of(d, keysym);
    // Keycode 0 means that no key of the server's keyboard map carries the keysym; nothing is sent
    // then.
    if (code != 0) {
        XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    }
}

// The leak check at the end of a run of a sanitizer build reports the GL
// driver's and X libraries' own leaks only when nobody chose otherwise.
void setup_leak_check()
{
#if defined(AGE_LSAN_SUPPRESSIONS)
    const char* given = std::getenv("LSAN_OPTIONS");
    const std::string options = given != nullptr ? given : "";
    // Suppressions that the caller named win. Otherwise the file is added behind the other
    // options, which stay in force: "verbosity=1" becomes "verbosity=1:suppressions=" and the
    // path.
    if (options.find("suppressions=") == std::string::npos) {
        const std::string with_file = options + (options.empty() ? "" : ":") + "suppressions=" AGE_LSAN_SUPPRESSIONS;
        setenv("LSAN_OPTIONS", with_file.c_str(), 1);
    }
#endif
}

// Threads of pid that run, wait to run or sleep uninterruptibly (R or D
// in /proc); -1 when the process has ended (gone, or a zombie).
int busy_threads(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (tasks == nullptr) {
        return -1;
    }
    int busy = 0;
    int alive = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream stat(folder + "/" + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may hold some itself, so the last one ends
        // it. In "12 (a) b) S 1" that is index 8, and the state letter S follows at index 10.
        const std::size_t end_of_name = line.rfind(')');
        // A thread that ended after readdir listed it leaves an empty line here and is passed
        // over.
        if (end_of_name == std::string::npos || end_of_name + 2 >= line.size()) {
            continue;
        }
        const char state = line[end_of_name + 2];
        alive += state != 'Z' && state != 'X' ? 1 : 0;
        busy += state == 'R' || state == 'D' ? 1 : 0;
    }
    closedir(tasks);
    // A zombie keeps its folder in /proc until it is reaped, so a folder without a living thread
    // also means that the process has ended.
    return alive == 0 ? -1 : busy;
}

} // namespace

x_connection::x_connection()
{
    // A server busy tearing down the last program's connections may refuse
    // a new one for a moment.
    for (int tries = 0; tries < 100 && display == nullptr; ++tries) {
        // 100 tries with 20 ms between them give the server about two seconds. After that display
        // stays null, and the caller has to look at it before using the connection.
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::this_thread::sleep_for(20ms);
        }
    }
    if (display != nullptr) {
        // Xlib keeps one error handler for the whole process, so this changes every connection,
        // and it stays in place after this one closes.
        XSetErrorHandler(ignore_x_errors);
    }
}

x_connection::~x_connection()
{
    if (display != nullptr) {
        XCloseDisplay(display);
    }
}

// Drops the connection without closing it. The null display keeps the destructor from calling
// XCloseDisplay, and a build with the leak checker's interface is told not to report the object.
void forget_connection(x_connection& x)
{
#ifdef AGE_HAVE_LSAN_INTERFACE
    __lsan_ignore_object(x.display);
#endif
    x.display = nullptr;
}

namespace {

// The display number that Xvfb writes to fd once it accepts connections, as
// ":N"; empty when it ends first or says nothing within the limit.
std::string read_display(int fd, std::chrono::milliseconds limit)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The number may arrive in pieces, so reading goes on until the newline; "99\n" ends up as
    // ":99".
    while (text.find('\n') == std::string::npos) {
        // The time left is worked out anew in each round, so neither an interrupted poll nor a
        // partial read stretches the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return {};
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char buffer[16];
        const ssize_t got = polled > 0 ? read(fd, buffer, sizeof buffer) : -1;
        // One exit for three cases: the poll timed out or failed, the read failed, or the pipe
        // reached its end because Xvfb is gone.
        if (got <= 0) {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    text.resize(text.find('\n'));
    return text.empty() ? std::string() : ":" + text;
}

// The wait after the kill leaves no zombie behind. Setting pid to -1 makes a second call do
// nothing, so it cannot signal a process that was given the same number later.
void end_child(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// A window manager of the desktop's common hints has taken the screen once
// its check window names itself.
bool names_check_window(Display* d)
{
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // Gives the window id stored in the property of w, or 0 when there is none. Xlib hands out
    // 32-bit items as unsigned long, whatever the width of that type, which is why the data is
    // read through such a pointer.
    const auto named = [d, check](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        Window value = 0;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
            data != nullptr && count == 1) {
            value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    };
    const Window w = named(DefaultRootWindow(d));
    // The value on the root alone is not enough: the window it names must carry the same property
    // and point to itself.
    return w != 0 && named(w) == w;
}

// Some client redirects the root's windows: a window manager of any kind
// manages them.
bool redirects_the_root(Display* d)
{
    // all_event_masks joins what every client has selected on the root. X grants the substructure
    // redirect to one client at a time, so the bit is set exactly while some manager holds it.
    XWindowAttributes root{};
    return XGetWindowAttributes(d, DefaultRootWindow(d), &root) != 0 &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

} // namespace

own_x_server::~own_x_server()
{
    stop();
}

// Returns once Xvfb accepts connections. The server picks a free display number itself and reports
// it through a pipe; no answer within 10 seconds, or an early end, kills the child and gives
// false.
bool own_x_server::start(int width, int height, const std::vector<std::string>& options)
{
    // The descriptor on which Xvfb finds the pipe's write end. dup2 makes a copy without
    // close-on-exec, but dup2 onto the same number changes nothing, so when the pipe already sits
    // on 3 the child clears the flag with fcntl instead.
    constexpr int display_fd = 3;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = fork();
    if (pid == 0) {
        // The copy on display_fd stays open across exec; every other
        // descriptor of this test closes.
        if (fds[1] == display_fd ? fcntl(display_fd, F_SETFD, 0) != 0 : dup2(fds[1], display_fd) < 0) {
            _exit(127);
        }
        const int null_output = open("/dev/null", O_WRONLY);
        dup2(null_output, 1);
        dup2(null_output, 2);
        // The "3" must stay equal to display_fd. With -noreset the server keeps its state when its
        // last client leaves, so a test may disconnect and come back.
        std::vector<std::string> storage{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        storage.insert(storage.end(), options.begin(), options.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        // argv points into the strings of storage, so storage must not change from here to the
        // exec.
        for (auto& item : storage) {
            argv.push_back(item.data());
        }
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stream buffers that
        // the child copied from the test process.
        _exit(127);
    }
    // As long as this copy of the write end is open, the read side never sees the end of the pipe,
    // and a server that dies at once would cost the full 10 seconds.
    close(fds[1]);
    if (pid > 0) {
        display = read_display(fds[0], 10s);
    }
    close(fds[0]);
    if (display.empty()) {
        stop();
        return false;
    }
    return true;
}

// Needs the display name from a successful start. True means that the manager has visibly taken
// the screen, not merely that its process began. After a failure its pid stays recorded, so stop
// still ends it.
bool own_x_server::start_window_manager(const char* program, const std::vector<std::string>& arguments,
                                        window_manager_kind kind)
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    window_manager_pid = fork();
    if (window_manager_pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        const int null_io = open("/dev/null", O_RDWR);
        dup2(null_io, 0);
        dup2(null_io, 1);
        dup2(null_io, 2);
        execvp(program, argv.data());
        _exit(127);
    }
    if (window_manager_pid < 0) {
        return false;
    }
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    bool running = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!running && std::chrono::steady_clock::now() < deadline) {
        // A manager that does not follow the common hints shows itself only by its redirect on the
        // root. For the others the check window is the sign to wait for.
        running = kind == window_manager_kind::without_common_hints ? redirects_the_root(d) : names_check_window(d);
        std::this_thread::sleep_for(20ms);
    }
    XCloseDisplay(d);
    return running;
}

// The window manager is a client of the server, so it goes first. The destructor calls this again
// after an explicit stop, and end_child then finds nothing left to do.
void own_x_server::stop()
{
    end_child(window_manager_pid);
    end_child(pid);
}

display_override::display_override(const std::string& display)
{
    const char* now = std::getenv("DISPLAY");
    // Unset and empty are told apart, so the destructor can take the variable away again instead
    // of leaving it empty.
    had_display = now != nullptr;
    saved_display = now != nullptr ? now : "";
    // The environment belongs to the whole process: programs started while this object lives
    // inherit the display. Nested overrides restore correctly when they end in reverse order.
    setenv("DISPLAY", display.c_str(), 1);
}

display_override::~display_override()
{
    if (had_display) {
        setenv("DISPLAY", saved_display.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

program_run::~program_run()
{
    // The program must end before its log is removed, because kill_program still reads the log for
    // missed wake-ups.
    kill_program(*this);
    if (!log_path.empty()) {
        std::remove(log_path.c_str());
    }
}

// Returns right after the fork, so a program that cannot be executed shows up only later, as
// status 127 from wait_for_end. Its output and errors share one temporary file, which the run's
// destructor removes. prepare_child runs in the child just before the exec, when descriptors and
// environment are already set, so it can still change both.
void start_program(program_run& run, const std::string& path, const std::vector<std::string>& arguments,
                   void (*prepare_child)())
{
    char log_name[] = "/tmp/age-run-XXXXXX";
    const int log = mkstemp(log_name);
    run.log_path = log_name;
    run.pid = fork();
    if (run.pid == 0) {
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, 0);
        dup2(log, 1);
        dup2(log, 2);
        // The program gets the three standard streams and nothing else of
        // this test's or of whatever started the test (as from a shell).
        close_range(3, ~0U, 0);
        setup_leak_check();
        // The child's parent is the test process, so this is the pid that started_by_this_test
        // compares with its own. Later descendants inherit the mark.
        setenv(test_owner_variable, std::to_string(getppid()).c_str(), 1);
        // A test build's program caps its waits as the unit tests do and
        // reports each missed wake-up in its log.
        setenv(wait_cap_variable, std::to_string(test_wait_cap_ms).c_str(), 1);
        const char* runner = std::getenv(test_runner_variable);
        std::vector<std::string> storage;
        // With a runner set, the runner is what gets executed, and the program's path becomes its
        // first argument, ahead of the program's own arguments.
        if (runner != nullptr && runner[0] != '\0') {
            storage.emplace_back(runner);
        }
        storage.push_back(path);
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(storage.size() + 1);
        for (auto& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        if (prepare_child != nullptr) {
            prepare_child();
        }
        execv(storage.front().c_str(), argv.data());
        _exit(127);
    }
    // The child holds its own copies as streams 1 and 2; the parent reads the log by its path.
    close(log);
}

std::string tested_program(const char* built)
{
    const char* given = std::getenv(test_program_variable);
    // An empty variable counts as unset, so the built program is used.
    return given != nullptr && given[0] != '\0' ? given : built;
}

namespace {

// The missed wake-ups that a test build's program reported fail the running
// test, once the run has ended: each is a wait that slept out its capped
// limit and then found what it waits for.
void expect_no_missed_wakes(program_run& run)
{
    // Both ways to end a run come through here, and the flag keeps one run from reporting its
    // missed wake-ups twice.
    if (run.wakes_checked || run.log_path.empty()) {
        return;
    }
    run.wakes_checked = true;
    std::ifstream log(run.log_path);
    std::string reports;
    for (std::string line; std::getline(log, line);) {
        // A search backwards from position 0 can match only at position 0, so this asks whether
        // the line begins with the report's mark.
        if (line.rfind(missed_wake_report, 0) == 0) {
            reports += "\n  " + line;
        }
    }
    if (!reports.empty()) {
        ADD_FAILURE() << "the program under test waited without being woken (a wake-up is missing):" << reports;
    }
}

} // namespace

// Looks at least once, even with a limit of zero. A run that was already reaped answers true at
// once, and one without a process answers false. On a time-out the program keeps running.
bool wait_for_end(program_run& run, std::chrono::milliseconds limit)
{
    if (run.ended || run.pid <= 0) {
        return run.ended;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) {
            run.ended = true;
            // The status follows the shell's convention: an exit with 3 gives 3, and an end by
            // SIGKILL, signal 9, gives 128 + 9 = 137.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            expect_no_missed_wakes(run);
            return true;
        }
        std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void kill_program(program_run& run)
{
    // A reaped pid may already belong to another process, so a run that has ended must not be
    // signalled again.
    if (run.pid > 0 && !run.ended) {
        kill(run.pid, SIGKILL);
        int status = 0;
        waitpid(run.pid, &status, 0);
        run.ended = true;
        run.status = 128 + SIGKILL;
        expect_no_missed_wakes(run);
    }
}

// May be called while the program still runs; it then gives what has been written so far.
std::string program_log(const program_run& run)
{
    std::ifstream in(run.log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool process_exists(pid_t pid)
{
    // Signal 0 delivers nothing and only asks whether the pid can be signalled. A zombie still
    // counts as existing until its parent reaps it.
    return pid > 0 && kill(pid, 0) == 0;
}

int soak_runs(int short_default)
{
    const char* given = std::getenv(soak_runs_variable);
    if (given == nullptr) {
        return short_default;
    }
    char* end = nullptr;
    const long runs = std::strtol(given, &end, 10);
    // Only a whole positive number that fits an int is taken: "12" gives 12, while "12x", "0" and
    // an empty value give the default.
    return end != given && *end == '\0' && runs > 0 && runs <= INT_MAX ? static_cast<int>(runs) : short_default;
}

// Takes the first number from 9000 up that has neither a socket nor a lock file; if display 9000
// has left its lock, the answer is ":9001". Nothing is reserved, so the name is free only as of
// this look.
std::string free_display_name()
{
    for (int n = 9000;; ++n) {
        struct stat info {};
        const std::string number = std::to_string(n);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        const std::string lock = "/tmp/.X" + number + "-lock";
        if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0) {
            std::string name(1, ':');
            name += number;
            return name;
        }
    }
}

namespace {

// The mark start_program leaves in the environment of the programs this test
// process starts, which their children and an orphaned box keep.
bool started_by_this_test(const std::string& pid)
{
    const std::string mark = std::string(test_owner_variable) + "=" + std::to_string(getpid());
    std::ifstream environment("/proc/" + pid + "/environ", std::ios::binary);
    std::string entry;
    // The entries in environ end with a zero byte. Each is compared whole, so a mark for process
    // 12 does not match one for process 123.
    while (std::getline(environment, entry, '\0')) {
        if (entry == mark) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<pid_t> processes_running(const std::string& executable)
{
    std::vector<pid_t> found;
    char wanted[PATH_MAX];
    // The exe links in /proc hold resolved paths, so the wanted path has to be resolved as well
    // before the two can be equal. An executable that does not exist gives an empty list.
    if (realpath(executable.c_str(), wanted) == nullptr) {
        return found;
    }
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        // Entries of /proc that are not processes, such as "meminfo", turn into 0 and are skipped.
        if (pid <= 0) {
            continue;
        }
        // A zombie's link cannot be read.
        char link[PATH_MAX];
        const std::string exe = "/proc/" + std::string(entry->d_name) + "/exe";
        const ssize_t length = readlink(exe.c_str(), link, sizeof link - 1);
        // readlink does not terminate what it writes, so the string is built from the returned
        // length. The owner check keeps copies of the program that another test started out of the
        // list.
        if (length > 0 && std::string(link, static_cast<std::size_t>(length)) == wanted &&
            started_by_this_test(entry->d_name)) {
            found.push_back(pid);
        }
    }
    closedir(proc);
    return found;
}

namespace {

// Fields of /proc/<pid>/stat after the command name, which may hold
// anything, blanks and parentheses among them: field 4 (the parent) first.
std::vector<std::string> stat_fields_after_name(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name_end = line.rfind(')');
    std::vector<std::string> fields;
    if (name_end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(line.substr(name_end + 1));
    std::string field;
    while (rest >> field) {
        fields.push_back(field);
    }
    return fields;
}

} // namespace

std::vector<pid_t> children_of(pid_t pid)
{
    // Field 22, the start time, is the 20th after the name.
    std::vector<std::pair<unsigned long long, pid_t>> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return {};
    }
    while (const dirent* entry = readdir(proc)) {
        const pid_t child = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (child <= 0) {
            continue;
        }
        const std::vector<std::string> fields = stat_fields_after_name(entry->d_name);
        // Index 0 is field 3, the state, so field n lies at index n - 3: the parent, field 4, at 1
        // and the start time, field 22, at 19. The size check also drops a process that vanished
        // while being read.
        if (fields.size() > 19 && std::strtol(fields[1].c_str(), nullptr, 10) == pid) {
            found.emplace_back(std::strtoull(fields[19].c_str(), nullptr, 10), child);
        }
    }
    closedir(proc);
    // Pairs compare by start time first and pid second, so the oldest child comes first, and
    // children started in the same clock tick are ordered by pid.
    std::sort(found.begin(), found.end());
    std::vector<pid_t> children;
    children.reserve(found.size());
    for (const auto& [started, child] : found) {
        children.push_back(child);
    }
    return children;
}

// Arguments may contain blanks, but each ends with a zero byte, so splitting there keeps them
// intact. A zombie, or a process that is gone, gives an empty list.
std::vector<std::string> process_arguments(pid_t pid)
{
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(cmdline, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

bool all_gone(x_connection& x, const std::string& executable, const std::vector<x_window>& windows,
              std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The state is read before the deadline is checked, so a limit of zero still gets one true
    // look. A window id of 0 stands for no window and counts as gone.
    for (;;) {
        bool gone = processes_running(executable).empty();
        for (const x_window window : windows) {
            gone = gone && (window == 0 || !window_exists(x, window));
        }
        if (gone || std::chrono::steady_clock::now() >= deadline) {
            return gone;
        }
        std::this_thread::sleep_for(5ms);
    }
}

namespace {

// The title must match exactly. A pid of -1 accepts any owner; otherwise the window must also name
// that process in _NET_WM_PID, so a window without the property does not match.
bool titled_and_owned(Display* d, Window w, const char* title, pid_t pid)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) == 0 || name == nullptr) {
        return false;
    }
    const bool titled = std::strcmp(name, title) == 0;
    XFree(name);
    if (!titled || pid == -1) {
        return titled;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool owned = false;
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
        owned = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
    }
    return owned;
}

// Searches below parent, depth levels deep: a window manager puts each
// client inside a frame (or two).
Window find_below(Display* d, Window parent, const char* title, pid_t pid, int depth)
{
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, parent, &root, &up, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    // The search goes depth first and stops at the first match; the children of a matching window
    // are not looked at.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        if (titled_and_owned(d, children[i], title, pid)) {
            found = children[i];
        } else if (depth > 1) {
            found = find_below(d, children[i], title, pid, depth - 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

x_window find_program_window(x_connection& x, const char* title, pid_t pid, std::chrono::milliseconds limit)
{
    Display* d = x.display;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // Three levels reach a window directly on the root, one inside a frame, and one inside a
        // frame within a frame.
        const Window found = find_below(d, DefaultRootWindow(d), title, pid, 3);
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

bool window_exists(x_connection& x, x_window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.display, window, &attributes) != 0;
}

x_window root_window(x_connection& x)
{
    return DefaultRootWindow(x.display);
}

void bring_into_view(x_connection& x, x_window window)
{
    Display* d = x.display;
    XMoveWindow(d, window, 0, 0);
    XRaiseWindow(d, window);
    XSync(d, False);
    // Giving the focus to a window that is not viewable is a protocol error, so this first waits
    // for the window to be mapped and at the origin. 500 tries of 2 ms make about a second; the
    // focus is requested after that in either case.
    for (int tries = 0; tries < 500; ++tries) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, window, &a) != 0 && a.x == 0 && a.y == 0 && a.map_state == IsViewable) {
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
}

void read_window_size(x_connection& x, x_window window, int& width, int& height)
{
    // Zeroed first, so that width and height are defined even when the request fails.
    XWindowAttributes a{};
    XGetWindowAttributes(x.display, window, &a);
    width = a.width;
    height = a.height;
}

bool size_becomes(x_connection& x, x_window window, int width, int height, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        int w = 0;
        int h = 0;
        read_window_size(x, window, w, h);
        if (w == width && h == height) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void window_position(x_connection& x, x_window window, int& left, int& top)
{
    Window child = 0;
    left = 0;
    top = 0;
    // A window's own x and y are relative to its parent, which may be a frame. Translating its
    // origin to the root gives the position on the screen, whatever lies between.
    XTranslateCoordinates(x.display, window, DefaultRootWindow(x.display), 0, 0, &left, &top, &child);
}

void set_resources(x_connection& x, const std::string& text)
{
    Display* d = x.display;
    // Replaces the whole resource text. Xlib reads this property when a display is opened, so
    // programs started afterwards see the new values, while open connections keep what they have
    // read.
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    XSync(d, False);
}

window_size_hints window_size_limits_of(x_connection& x, x_window window)
{
    window_size_hints limits;
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (hints != nullptr && XGetWMNormalHints(x.display, window, hints, &supplied) != 0) {
        // Only values whose flag is set mean anything; the others leave the initial values of
        // window_size_hints in place.
        if ((hints->flags & PMinSize) != 0) {
            limits.min_width = hints->min_width;
            limits.min_height = hints->min_height;
        }
        if ((hints->flags & PMaxSize) != 0) {
            limits.max_width = hints->max_width;
            limits.max_height = hints->max_height;
        }
    }
    if (hints != nullptr) {
        XFree(hints);
    }
    return limits;
}

void paint_root(x_connection& x, std::uint32_t rgb)
{
    Display* d = x.display;
    // A new background shows only where the window is cleared, so the clear below is needed. The
    // colour is passed on as the pixel value, which suits a TrueColor screen laid out as 0xRRGGBB.
    XSetWindowBackground(d, DefaultRootWindow(d), rgb);
    XClearWindow(d, DefaultRootWindow(d));
    XSync(d, False);
}

x_window cover_screen(x_connection& x, int left, int top, int width, int height, std::uint32_t rgb)
{
    Display* d = x.display;
    XSetWindowAttributes attributes{};
    // Keeps a window manager from framing or moving the cover, so it lies exactly where it was
    // asked for.
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;
    const Window cover =
        XCreateWindow(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // Selected before the window is mapped; otherwise the first Expose could pass unseen, and the
    // wait below, which has no limit, would not return.
    XSelectInput(d, cover, ExposureMask);
    XMapRaised(d, cover);
    XEvent event;
    XWindowEvent(d, cover, ExposureMask, &event);
    XSync(d, False);
    return cover;
}

// The key stays down for the server until key_up is called for the same keysym. The flush only
// sends the event and does not wait for its effect.
void key_down(x_connection& x, unsigned long keysym)
{
    fake_key(x.display, keysym, true);
    XFlush(x.display);
}

void key_up(x_connection& x, unsigned long keysym)
{
    fake_key(x.display, keysym, false);
    XFlush(x.display);
}

void press_key(x_connection& x, unsigned long keysym, const std::vector<unsigned long>& modifiers)
{
    Display* d = x.display;
    for (const unsigned long m : modifiers) {
        fake_key(d, m, true);
    }
    fake_key(d, keysym, true);
    fake_key(d, keysym, false);
    // Modifiers are released in reverse order. With Control and Shift given, the events are
    // Control down, Shift down, key down, key up, Shift up, Control up.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        fake_key(d, *m, false);
    }
    XFlush(d);
}

// Each key is released before the next goes down. No wait lies between them and the flush comes
// only at the end, so the program meets them as one burst.
void press_keys_at_once(x_connection& x, const std::vector<unsigned long>& keysyms)
{
    for (const unsigned long keysym : keysyms) {
        fake_key(x.display, keysym, true);
        fake_key(x.display, keysym, false);
    }
    XFlush(x.display);
}

void type_text(x_connection& x, const std::string& text)
{
    Display* d = x.display;
    for (const char c : text) {
        // Printable Latin-1 characters have keysyms equal to their codes, as 'A' is 0x41 in both.
        // The step through unsigned char keeps bytes above 0x7F from becoming negative and then
        // huge.
        const auto keysym = static_cast<unsigned long>(static_cast<unsigned char>(c));
        const KeyCode code = keycode_of(d, keysym);
        // Level 0 is what the key gives without Shift. For 'A' that is 'a', which differs, so
        // Shift is held; for 'a' it is the same, and the key goes alone.
        const bool shifted = code != 0 && XkbKeycodeToKeysym(d, code, 0, 0) != static_cast<KeySym>(keysym);
        press_key(x, keysym, shifted ? std::vector<unsigned long>{XK_Shift_L} : std::vector<unsigned long>{});
    }
}

void resize_window(x_connection& x, x_window window, int width, int height)
{
    XResizeWindow(x.display, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    // The server has handled the request after this, but a window manager may still delay or
    // change the size; size_becomes waits for the outcome.
    XSync(x.display, False);
}

// Takes the window away without asking the program that owns it, unlike send_close_request.
void destroy_window(x_connection& x, x_window window)
{
    XDestroyWindow(x.display, window);
    XFlush(x.display);
}

// Asks the program to close its window, as a window manager's close button does; the program
// decides what happens next.
void send_close_request(x_connection& x, x_window window)
{
    Display* d = x.display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
}

namespace {

// A property's items of the given format (8 or 32), as Xlib hands them.
template <typename item>
std::vector<item> property_items(x_connection& x, x_window window, const char* name, int wanted_format)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(x.display, name, False);
    std::vector<item> items;
    // The length counts 32-bit units, so up to 4 MiB are read. A property that is missing or has
    // another format gives an empty list. For format 32 the item type must be unsigned long, since
    // that is how Xlib stores such items.
    if (XGetWindowProperty(x.display, window, atom, 0, 1L << 20, False, AnyPropertyType, &type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr && format == wanted_format) {
        const auto* first = reinterpret_cast<const item*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

} // namespace

std::vector<unsigned long> window_property_values(x_connection& x, x_window window, const char* name)
{
    return property_items<unsigned long>(x, window, name, 32);
}

std::string window_text_property(x_connection& x, x_window window, const char* name)
{
    const std::vector<char> bytes = property_items<char>(x, window, name, 8);
    return std::string(bytes.begin(), bytes.end());
}

// Joins the two parts of WM_CLASS with a slash, as in "demo/Demo". A window without the property
// gives an empty string.
std::string window_class(x_connection& x, x_window window)
{
    XClassHint hint{};
    if (XGetClassHint(x.display, window, &hint) == 0) {
        return "";
    }
    std::string text = std::string(hint.res_name != nullptr ? hint.res_name : "") + "/" +
                       (hint.res_class != nullptr ? hint.res_class : "");
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

std::vector<std::uint32_t> window_pixels(x_connection& x, x_window window, int width, int height)
{
    // The server refuses this unless the window is viewable and the rectangle lies within both
    // window and screen, so bring_into_view belongs before it. A refusal ends in an empty vector,
    // given the handler that ignores errors.
    XImage* image = XGetImage(x.display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int xx = 0; xx < width; ++xx) {
            // Pixels are stored row by row from the top: with a width of 640, x 5 in row 2 is at 2
            // * 640 + 5 = 1285. The mask keeps the 24 colour bits.
            pixels[static_cast<std::size_t>(y * width + xx)] =
                static_cast<std::uint32_t>(XGetPixel(image, xx, y)) & 0xFFFFFFU;
        }
    }
    XDestroyImage(image);
    return pixels;
}

pid_t window_owner(x_connection& x, x_window window)
{
    const std::vector<unsigned long> pid = window_property_values(x, window, "_NET_WM_PID");
    // A window that names no process gives -1, which picture_watch takes as an unknown drawer.
    return pid.empty() ? -1 : static_cast<pid_t>(pid[0]);
}

picture_watch::picture_watch(std::vector<pid_t> drawing, std::chrono::milliseconds limit)
    : drawers(std::move(drawing)), deadline(std::chrono::steady_clock::now() + limit),
      steady_since(std::chrono::steady_clock::now())
{
}

// Takes the newest reading; true means that it has slept a moment and the caller should read
// again, false that waiting is over, with the reason in why. It stops when a drawer has ended,
// when the picture has settled, or at the limit. A drawer with no known pid rules out the settled
// ending, as nobody can tell whether it is still at work.
bool picture_watch::goes_on(const std::string& reading)
{
    bool known = true;
    bool busy = false;
    for (const pid_t pid : drawers) {
        if (pid <= 0) {
            known = false;
            continue;
        }
        const int threads = busy_threads(pid);
        if (threads < 0) {
            why = "process " + std::to_string(pid) + ", which draws it, has ended";
            return false;
        }
        busy = busy || threads > 0;
    }
    const auto now = std::chrono::steady_clock::now();
    // The settle time starts again when the picture changes, or when a drawer was busy in two
    // samples running. A single busy sample does not restart it, so a thread caught in a brief
    // wake-up does not put the end off.
    if (first || reading != previous || (busy && busy_before)) {
        steady_since = now;
    }
    first = false;
    busy_before = busy;
    previous = reading;
    // Checked before the deadline, so a picture that has settled is reported as such even when the
    // limit has passed too.
    if (known && now - steady_since >= picture_settle_time) {
        why = "it has not changed for " + std::to_string(picture_settle_time.count()) +
              " ms while nothing that draws it was busy";
        return false;
    }
    if (now >= deadline) {
        why = "the limit passed while it kept changing";
        return false;
    }
    std::this_thread::sleep_for(10ms);
    return true;
}

std::string describe_screen(const screen_text& screen)
{
    std::string text;
    for (int row = 1; row <= screen_rows; ++row) {
        const std::string shown = right_trimmed(screen[static_cast<std::size_t>(row - 1)]);
        if (!shown.empty()) {
            // The extra blank below row 10 lines the bars up: "row 9:  |" and "row 10: |".
            text += "\n  row " + std::to_string(row) + (row < 10 ? ":  |" : ": |") + shown + "|";
        }
    }
    return text.empty() ? "\n  (every row empty)" : text;
}

// Row counts from 1, and only the beginning of the row has to match. When waiting ends without a
// match, the failure is recorded but the test goes on, with the last screen that was read as the
// result.
screen_text wait_for_row(x_connection& x, x_window window, int row, const std::string& text,
                         std::chrono::milliseconds limit)
{
    picture_watch watch({window_owner(x, window)}, limit);
    screen_text screen{};
    std::string reading;
    do {
        screen = decode_screen(window_pixels(x, window, 640, 400));
        if (screen[static_cast<std::size_t>(row - 1)].rfind(text, 0) == 0) {
            return screen;
        }
        // All rows go into the reading, so a change anywhere on the screen keeps the wait alive,
        // not only one in the wanted row.
        reading.clear();
        for (const auto& shown : screen) {
            reading += shown;
        }
    } while (watch.goes_on(reading));
    ADD_FAILURE() << "row " << row << " never began with \"" << text << "\": " << watch.why
                  << "; the screen shows:" << describe_screen(screen);
    return screen;
}
