// The services every POSIX system shares (Linux and a page): the clocks,
// sleeping, threads, local time and the environment.
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <thread>

extern char** environ;

namespace {

// Taken when the first static initialiser of this file runs, which is before
// main; clock_ms() counts from here.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

} // namespace

std::int64_t clock_ms()
{
    const auto elapsed = std::chrono::steady_clock::now() - process_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void sleep_ms(std::int32_t ms)
{
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int32_t environment_entry_count()
{
    std::int32_t count = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        ++count;
    }
    return count;
}

void set_environment_default(const char* name, const char* value)
{
    setenv(name, value, 0);
}

std::int64_t system_calendar_ms()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

void* run_thread_entry(void* entry)
{
    reinterpret_cast<void (*)()>(entry)();
    return nullptr;
}

} // namespace

std::int32_t system_start_thread(void (*entry)())
{
    pthread_t thread{};
    const int error = pthread_create(&thread, nullptr, run_thread_entry, reinterpret_cast<void*>(entry));
    if (error != 0) {
        return error;
    }
    pthread_detach(thread);
    return 0;
}

bool system_local_time(std::int64_t seconds, local_clock_time* out)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr) {
        return false;
    }
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    return true;
}
