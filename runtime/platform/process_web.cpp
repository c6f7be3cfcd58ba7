// The page's services of the process: futex waits through Emscripten's
// (Atomics.wait in a worker), the end of the program through Emscripten's
// exit, which ends every worker and tells the page the status. A page has
// no executable file and no working directory to change.
#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emscripten/threading.h>
#include <unistd.h>

// A page has no files, but its names are POSIX's.
const path_rules system_paths = posix_paths;

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int32_t timeout_ms)
{
    if (timeout_ms <= 0) {
        return;
    }
    auto* address = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(&word));
    emscripten_futex_wait(address, seen, static_cast<double>(timeout_ms));
}

void wake_word(std::atomic<std::uint32_t>& word)
{
    emscripten_futex_wake(reinterpret_cast<std::uint32_t*>(&word), INT32_MAX);
}

void end_process(std::int32_t status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // From a worker Emscripten hands the status to the page's thread, which
    // ends every worker (the threads) and tells the page.
    _exit(status);
}

void set_fpu_extended_precision()
{
    // WebAssembly has no x87 unit.
}

void release_free_memory()
{
    // A WebAssembly memory never shrinks.
}

void zero_and_release(std::uint8_t* start, std::size_t size_bytes)
{
    std::memset(start, 0, size_bytes);
}

// A page's memory has the build's maximum, and no limit of ulimit's kind.
std::uint64_t system_address_space_limit_kb()
{
    return 0;
}

std::int32_t system_executable_path(char*, std::int32_t)
{
    return -1;
}

bool system_change_directory(const char*)
{
    return false;
}
