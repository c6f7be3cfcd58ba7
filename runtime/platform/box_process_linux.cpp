#include "runtime/platform/box_process.h"
#include "runtime/platform/platform.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The running executable itself, even when its file was replaced or
// removed since it started.
constexpr const char* own_executable = "/proc/self/exe";
constexpr const char* null_device = "/dev/null";
// Without process descriptors the wait for an answer looks this often
// whether the box process has ended.
constexpr int box_end_look_ms = 100;
// The watch's name in ps and top.
constexpr const char* watch_name = "box-watch";

using box_token = std::array<unsigned char, box_token_bytes>;

// How the program starts its box processes. Filled by a static initialiser,
// before main and so before start-up changes the working directory; only
// read afterwards, from any thread.
struct box_launch_record {
    // The executable as exec was given it, made absolute: what a box
    // process is started from where /proc/self/exe is missing (no /proc).
    // Empty when unknown.
    char started_as[PATH_MAX] = "";
};

box_launch_record remembered_launch()
{
    box_launch_record launch;
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || started[0] == '\0') {
        return launch;
    }
    char directory[PATH_MAX] = "";
    if (started[0] != '/' && getcwd(directory, sizeof directory) == nullptr) {
        return launch;
    }
    const int length = std::snprintf(launch.started_as, sizeof launch.started_as, "%s%s%s", directory,
                                     directory[0] != '\0' ? "/" : "", started);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof launch.started_as) {
        launch.started_as[0] = '\0';
    }
    return launch;
}

box_launch_record box_launch = remembered_launch();

// What a box process knows of its start; its own, single-threaded.
struct box_serving_record {
    // The program that spawned it, which made the socket.
    pid_t program = 0;
    // The box process, which leads its group.
    pid_t box = 0;
    // The process that forks (in the fork handler's parent side), so that
    // the child can tell whether it lost that parent already.
    pid_t forking = 0;
};

box_serving_record box_serving;

// --- the program's side ---

box_token new_token()
{
    box_token token{};
    if (getrandom(token.data(), token.size(), GRND_NONBLOCK) == static_cast<ssize_t>(token.size())) {
        return token;
    }
    // Early at boot the system's random pool may not be ready. The token
    // only tells the program's box processes from starts by hand, so the
    // clock and the process number do then.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
                          (static_cast<std::uint64_t>(getpid()) << 16);
    for (auto& byte : token) {
        mixed = mixed * 6364136223846793005ULL + 1442695040888963407ULL;
        byte = static_cast<unsigned char>(mixed >> 56);
    }
    return token;
}

// The token as 2 * box_token_bytes lowercase hexadecimal digits.
void token_as_text(const box_token& token, char (&text)[2 * box_token_bytes + 1])
{
    for (std::size_t i = 0; i < token.size(); ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", token[i]);
    }
}

bool write_all(int socket, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(socket, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The box process's descriptors: standard streams on /dev/null (a line of
// the box library's must not block on a full pipe, stop the box at a
// terminal, or mix into the program's own lines) and the socket. A session
// of its own, so no terminal can stop it; no blocked signal, and every
// signal at its default: an inherited ignored SIGCHLD would break the box
// library's wait for its own child.
bool prepare_spawn(posix_spawn_file_actions_t& actions, posix_spawnattr_t& attributes, int socket)
{
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    const auto flags = static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return posix_spawn_file_actions_addopen(&actions, 0, null_device, O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions, 1, null_device, O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
           posix_spawn_file_actions_adddup2(&actions, socket, box_process_socket) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions, box_process_socket + 1) == 0 &&
           posix_spawnattr_setflags(&attributes, flags) == 0 && posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&attributes, &all) == 0;
}

pid_t spawn_box_process(int socket, const char* text, const char* caption, std::uint32_t type, const box_token& token)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    pid_t pid = -1;
    char type_text[16];
    std::snprintf(type_text, sizeof type_text, "%u", type);
    char token_text[2 * box_token_bytes + 1];
    token_as_text(token, token_text);
    char* arguments[] = {const_cast<char*>(box_process_name),
                         type_text,
                         const_cast<char*>(caption),
                         const_cast<char*>(text),
                         token_text,
                         nullptr};
    static_assert(sizeof arguments / sizeof arguments[0] == box_process_argument_count + 1);
    int error = prepare_spawn(actions, attributes, socket) ? 0 : EINVAL;
    if (error == 0) {
        error = posix_spawn(&pid, own_executable, &actions, &attributes, arguments, environ);
    }
    // No /proc: the file the program was started from.
    const char* started_as = box_launch.started_as;
    if (error == ENOENT && started_as[0] != '\0') {
        error = posix_spawn(&pid, started_as, &actions, &attributes, arguments, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// The four bytes of the button pressed, as they come.
struct answer_bytes {
    std::int32_t value = box_result_none;
    std::size_t got = 0;

    bool complete() const { return got == sizeof value; }
    std::int32_t answer() const { return complete() ? value : box_result_none; }
};

// Takes what the socket holds now; false at its end or on an error.
bool take_answer_bytes(int socket, answer_bytes& answer)
{
    auto* bytes = reinterpret_cast<char*>(&answer.value);
    while (!answer.complete()) {
        const ssize_t n = recv(socket, bytes + answer.got, sizeof answer.value - answer.got, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        if (n <= 0) {
            return false;
        }
        answer.got += static_cast<std::size_t>(n);
    }
    return true;
}

// A descriptor that becomes readable when the process ends; -1 on a system
// without them (Linux before 5.3).
int open_process_descriptor(pid_t pid)
{
#if defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

// Whether the box process has ended, leaving it to be reaped.
bool box_process_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// The button pressed, or box_result_none once the box process has ended
// without one. Its watch and the box library's own process hold the
// socket too, so its end of file alone does not tell the box process's
// end: the process's descriptor does.
std::int32_t wait_for_answer(int socket, pid_t pid)
{
    const int process = open_process_descriptor(pid);
    answer_bytes answer;
    bool ended = false;
    while (!answer.complete() && !ended) {
        pollfd waits[2]{{socket, POLLIN, 0}, {process, POLLIN, 0}};
        const bool descriptor = process >= 0;
        const int ready = poll(waits, descriptor ? 2 : 1, descriptor ? -1 : box_end_look_ms);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        ended = descriptor ? waits[1].revents != 0 : box_process_ended(pid);
        // An answer written just before the end is still in the socket.
        if (!take_answer_bytes(socket, answer)) {
            break;
        }
    }
    if (process >= 0) {
        close(process);
    }
    return answer.answer();
}

// Whatever is left of the box's group goes now. The box process is not
// reaped before this, so its number, which names the group, is still its
// own.
void end_box_process(pid_t pid)
{
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// --- the box process's side ---

bool token_from_text(const char* text, box_token& token)
{
    if (std::strlen(text) != 2 * token.size()) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
        char* end = nullptr;
        const unsigned long byte = std::strtoul(pair, &end, 16);
        if (end != pair + 2) {
            return false;
        }
        token[i] = static_cast<unsigned char>(byte);
    }
    return true;
}

// The token waiting in the socket, looked at without taking it (the socket
// may be anyone's in an ordinary start) and without waiting: the program
// wrote it before it spawned the box.
bool socket_holds_token(const box_token& token)
{
    box_token sent{};
    const ssize_t n = recv(box_process_socket, sent.data(), sent.size(), MSG_PEEK | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(sent.size()) && sent == token;
}

// SIGKILL when the parent ends. The parent may have ended before the call:
// then it never comes, and the process ends here.
void die_with_parent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
}

// Every process the box process forks (its watch, the box library's own
// and whatever those fork) dies with its parent in turn, so that the
// program's end takes the whole tree with it even without the watch.
void note_forking_process()
{
    box_serving.forking = getpid();
}

void forked_child_dies_with_parent()
{
    die_with_parent(box_serving.forking);
}

// Only the box's own group, which the box process leads.
void end_box_group()
{
    const pid_t box = box_serving.box;
    if (box > 0 && getpgrp() == box) {
        kill(-box, SIGKILL);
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
    prctl(PR_SET_NAME, watch_name);
    pollfd program{box_process_socket, POLLRDHUP, 0};
    while (poll(&program, 1, -1) < 0 && errno == EINTR) {
    }
    end_box_group();
    _exit(0);
}

void write_answer(std::int32_t answer)
{
    write_all(box_process_socket, &answer, sizeof answer);
}

} // namespace

std::int32_t show_box_in_own_process(const char* text, const char* caption, std::uint32_t type)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        return box_result_none;
    }
    const box_token token = new_token();
    const pid_t pid = write_all(sockets[0], token.data(), token.size())
                          ? spawn_box_process(sockets[1], text, caption, type, token)
                          : -1;
    close(sockets[1]);
    const std::int32_t answer = pid > 0 ? wait_for_answer(sockets[0], pid) : box_result_none;
    close(sockets[0]);
    if (pid > 0) {
        end_box_process(pid);
    }
    return answer;
}

bool is_box_process(int argc, char** argv)
{
    if (argc != box_process_argument_count || std::strcmp(argv[0], box_process_name) != 0) {
        return false;
    }
    struct stat socket_facts {};
    if (fstat(box_process_socket, &socket_facts) != 0 || !S_ISSOCK(socket_facts.st_mode)) {
        return false;
    }
    // The group its watch ends must be its own.
    const pid_t self = getpid();
    if (getpgrp() != self) {
        return false;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(box_process_socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.pid != getppid()) {
        return false;
    }
    box_token token{};
    if (!token_from_text(argv[4], token) || !socket_holds_token(token)) {
        return false;
    }
    box_serving.program = peer.pid;
    box_serving.box = self;
    return true;
}

void serve_box_process(char** argv, box_function show)
{
    box_token token{};
    [[maybe_unused]] const ssize_t taken = recv(box_process_socket, token.data(), token.size(), MSG_DONTWAIT);
    // The parent is the program's thread that waits for this answer for as
    // long as the box is up.
    die_with_parent(box_serving.program);
    pthread_atfork(note_forking_process, nullptr, forked_child_dies_with_parent);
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
