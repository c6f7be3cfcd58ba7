#include "runtime/platform/box_process.h"
#include "runtime/platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The running executable itself, even when its file was replaced or
// removed since it started.
constexpr const char* own_executable = "/proc/self/exe";

// The box process's descriptors: the standard streams and the socket; its
// own group, no blocked signals, and the broken-pipe signal back at its
// default.
bool prepare_spawn(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes, int socket)
{
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    return posix_spawn_file_actions_adddup2(&actions, socket, box_process_socket) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, box_process_socket + 1) == 0 &&
           posix_spawnattr_setflags(&attributes,
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           posix_spawnattr_setpgroup(&attributes, 0) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &defaults) == 0;
}

pid_t spawn_box_process(int socket, const char* text, const char* caption, std::uint32_t type)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    pid_t pid = -1;
    char type_text[16];
    std::snprintf(type_text, sizeof type_text, "%u", type);
    char* arguments[] = {const_cast<char*>(box_process_name), type_text, const_cast<char*>(caption),
                         const_cast<char*>(text), nullptr};
    if (!prepare_spawn(actions, attributes, socket) ||
        posix_spawn(&pid, own_executable, &actions, &attributes, arguments, environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The button pressed, or box_result_none when the box process ended
// without an answer.
std::int32_t read_answer(int socket)
{
    std::int32_t answer = box_result_none;
    auto* bytes = reinterpret_cast<char*>(&answer);
    std::size_t got = 0;
    while (got < sizeof answer) {
        const ssize_t n = read(socket, bytes + got, sizeof answer - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return box_result_none;
        }
        got += static_cast<std::size_t>(n);
    }
    return answer;
}

// Whatever is left of the box's group (it ends by itself once the socket
// closes) goes now, so the wait below cannot hang.
void end_box_process(pid_t pid)
{
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The box process's watch, a process of the box's group: the program's end
// of the socket closes when the program ends, however it ends, and the
// whole group (the box library may have forked a process of its own) ends
// with it. A process and not a thread, so that the box library forks from a
// process with one thread, which holds no lock another thread took.
pid_t start_watch()
{
    const pid_t watch = fork();
    if (watch != 0) {
        return watch;
    }
    pollfd program{box_process_socket, POLLRDHUP, 0};
    while (poll(&program, 1, -1) < 0 && errno == EINTR) {
    }
    kill(0, SIGKILL);
    _exit(0);
}

void write_answer(std::int32_t answer)
{
    const auto* bytes = reinterpret_cast<const char*>(&answer);
    std::size_t sent = 0;
    while (sent < sizeof answer) {
        const ssize_t n = write(box_process_socket, bytes + sent, sizeof answer - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

std::int32_t show_box_in_own_process(const char* text, const char* caption, std::uint32_t type)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return box_result_none;
    }
    const pid_t pid = spawn_box_process(sockets[1], text, caption, type);
    close(sockets[1]);
    const std::int32_t answer = pid > 0 ? read_answer(sockets[0]) : box_result_none;
    close(sockets[0]);
    if (pid > 0) {
        end_box_process(pid);
    }
    return answer;
}

bool is_box_process(int argc, char** argv)
{
    struct stat socket {};
    return argc == 4 && std::strcmp(argv[0], box_process_name) == 0 && fstat(box_process_socket, &socket) == 0 &&
           S_ISSOCK(socket.st_mode);
}

void serve_box_process(char** argv, box_function show)
{
    const pid_t watch = start_watch();
    if (watch < 0) {
        // Unwatched, a box could outlive the program: none is shown.
        _exit(1);
    }
    const auto type = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    write_answer(show(argv[3], argv[2], type));
    kill(watch, SIGKILL);
    waitpid(watch, nullptr, 0);
    // No leak check or exit handlers: the box library's state is not ours.
    _exit(0);
}
