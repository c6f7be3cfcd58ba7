#include "runtime/platform/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

void close_end(std::atomic<int>& end)
{
    const int fd = end.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
}

// Only async-signal-safe calls from here to the end of the handler.
void end_as_unhandled()
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGFPE, &fallback, nullptr);
    // Blocked while the handler runs: it ends the process on return.
    raise(SIGFPE);
}

[[noreturn]] void park_in_handler()
{
    for (;;) {
        pause();
    }
}

void on_floating_point_signal(int, siginfo_t* info, void*)
{
    auto& s = signal_watch;
    const int write_end = s.write_end.load();
    if (write_end < 0) {
        end_as_unhandled();
        return;
    }
    const int saved_errno = errno;
    s.fpe_noted.store(1);
    const char wake = 1;
    // A full pipe already holds a wake-up; the write end never blocks.
    [[maybe_unused]] const ssize_t written = write(write_end, &wake, 1);
    errno = saved_errno;
    // A positive code: the kernel raised it for this thread's own
    // instruction. Signals sent by kill() have codes of 0 or below and
    // return to whatever the thread was doing.
    if (info != nullptr && info->si_code > 0) {
        park_in_handler();
    }
}

} // namespace

void reset_signal_watch()
{
    auto& s = signal_watch;
    close_end(s.write_end);
    close_end(s.read_end);
    s.fpe_report.store(nullptr);
    s.fpe_noted.store(0);
    s.fpe_reported = false;
}

void ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void restore_child_signal()
{
    std::signal(SIGCHLD, SIG_DFL);
}

std::int32_t open_signal_pipe()
{
    auto& s = signal_watch;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    s.read_end.store(ends[0]);
    s.write_end.store(ends[1]);
    return 0;
}

void signal_thread()
{
    const int read_end = signal_watch.read_end.load();
    for (;;) {
        char wake = 0;
        const ssize_t got = read(read_end, &wake, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        run_noted_reports();
    }
}

void install_fpe_handler(void (*report)())
{
    signal_watch.fpe_report.store(report);
    struct sigaction action {};
    action.sa_sigaction = on_floating_point_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}
