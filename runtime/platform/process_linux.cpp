// The Linux services of the process that a page's build has its own of:
// futex waits, the end of the process, the x87 unit, memory given back, the
// executable's path and the working directory.
#include "runtime/platform/error_lines.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <linux/futex.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define AGE_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AGE_LEAK_CHECK_AT_END 1
#endif
#endif
#if defined(AGE_LEAK_CHECK_AT_END)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

// The leak check reads the dynamic TLS blocks that the sanitizer noted at
// each __tls_get_addr; with the GL driver's libraries a noted block can be
// bogus and the check dies on it ("Tracer caught signal 11"). Unnoted, the
// blocks are still found: they are heap blocks that each thread's TLS
// vector, itself reachable, points to.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

const path_rules system_paths = posix_paths;

// A futex on the word's 32 bits: std::atomic::wait has no time limit, and
// every wait here has one, as a safety net.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int32_t timeout_ms)
{
    if (timeout_ms <= 0) {
        return;
    }
    const timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
}

void wake_word(std::atomic<std::uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void end_process(std::int32_t status)
{
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(AGE_LEAK_CHECK_AT_END)
    // Ends the process with the sanitizer's exit code when it finds a leak;
    // ASAN_OPTIONS=detect_leaks=0 turns it off.
    __lsan_do_leak_check();
#endif
    _exit(status);
}

std::uint64_t system_address_space_limit_kb()
{
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return static_cast<std::uint64_t>(space.rlim_cur / 1024);
}

void set_fpu_extended_precision()
{
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    // Precision control lives in bits 8-9; 11 selects the 64-bit significand.
    word = static_cast<fpu_control_t>((word & ~_FPU_EXTENDED) | _FPU_EXTENDED);
    _FPU_SETCW(word);
#endif
}

void release_free_memory()
{
    malloc_trim(0);
}

void zero_and_release(std::uint8_t* start, std::size_t size_bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = first + size_bytes;
    const std::uintptr_t pages_first = (first + page - 1) / page * page;
    const std::uintptr_t pages_end = end / page * page;
    if (pages_end <= pages_first ||
        madvise(reinterpret_cast<void*>(pages_first), pages_end - pages_first, MADV_DONTNEED) != 0) {
        std::memset(start, 0, size_bytes);
        return;
    }
    std::memset(start, 0, pages_first - first);
    std::memset(reinterpret_cast<void*>(pages_end), 0, end - pages_end);
}

std::int32_t system_executable_path(char* buffer, std::int32_t size)
{
    if (size <= 1) {
        return -1;
    }
    const ssize_t length = readlink("/proc/self/exe", buffer, static_cast<std::size_t>(size - 1));
    if (length < 0) {
        return -1;
    }
    buffer[length] = '\0';
    return static_cast<std::int32_t>(length);
}

bool system_change_directory(const char* path)
{
    return chdir(path) == 0;
}
