#include "runtime/platform/paths.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"
#include "runtime/platform/wide_text_win32.h"

#include <windows.h>
// After windows.h, which they need.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mmsystem.h>
#include <process.h>
#include <synchapi.h>
#include <vector>

const path_rules system_paths = windows_paths;

namespace {

// The performance counter at the first static initialiser of this file,
// which runs before main; clock_ms() counts from there.
struct process_clock_record {
    LARGE_INTEGER start{};
    LARGE_INTEGER frequency{};

    process_clock_record()
    {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
    }
};

const process_clock_record process_clock;

// A sleep is as fine as the system's timer period, 15.6 ms unless a
// process asks for less: the pacing thread's 15 ms and 1 ms steps would
// take 31 ms. The period asked for holds for the life of the process,
// which ends without giving it back (end_process).
struct timer_period_record {
    timer_period_record() { timeBeginPeriod(1); }
};

const timer_period_record timer_period;

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t windows_to_unix_epoch_100ns = 116444736000000000LL;

} // namespace

std::int64_t clock_ms()
{
    const auto& c = process_clock;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::int64_t ticks = now.QuadPart - c.start.QuadPart;
    // In two steps, so that a long run cannot overflow the product.
    const std::int64_t seconds = ticks / c.frequency.QuadPart;
    const std::int64_t rest = ticks % c.frequency.QuadPart;
    return seconds * 1000 + rest * 1000 / c.frequency.QuadPart;
}

void sleep_ms(std::int32_t ms)
{
    if (ms <= 0) {
        SwitchToThread();
        return;
    }
    Sleep(static_cast<DWORD>(ms));
}

void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen, std::int32_t timeout_ms)
{
    if (timeout_ms <= 0) {
        return;
    }
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &seen, sizeof seen, static_cast<DWORD>(timeout_ms));
}

void wake_word(std::atomic<std::uint32_t>& word)
{
    WakeByAddressAll(&word);
}

void end_process(std::int32_t status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // At once: ExitProcess would first run every DLL's detach code (the GL
    // driver's among them) after the other threads were cut off anywhere,
    // holding whatever lock they held.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    for (;;) {
        Sleep(INFINITE);
    }
}

void set_fpu_extended_precision()
{
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    // Precision control lives in bits 8-9; 11 selects the 64-bit significand.
    word = static_cast<std::uint16_t>(word | 0x0300U);
    asm volatile("fldcw %0" : : "m"(word));
#endif
}

void release_free_memory()
{
    _heapmin();
}

void zero_and_release(std::uint8_t* start, std::size_t size_bytes)
{
    // The C library's heap keeps its pages: zeroing is all there is.
    std::memset(start, 0, size_bytes);
}

std::int32_t environment_entry_count()
{
    std::int32_t count = 0;
    for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
        ++count;
    }
    return count;
}

void set_environment_default(const char* name, const char* value)
{
    if (std::getenv(name) == nullptr) {
        _putenv_s(name, value);
    }
}

std::int32_t system_executable_path(char* buffer, std::int32_t size)
{
    if (size <= 1) {
        return -1;
    }
    // The longest path Windows knows, and its terminating zero.
    std::vector<wchar_t> wide(32768);
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0 || length >= wide.size()) {
        return -1;
    }
    const std::string utf8 = utf8_of_wide(wide.data());
    if (utf8.empty() || utf8.size() >= static_cast<std::size_t>(size)) {
        return -1;
    }
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return static_cast<std::int32_t>(utf8.size());
}

std::int64_t system_calendar_ms()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - windows_to_unix_epoch_100ns) / 10000;
}

namespace {

unsigned __stdcall run_thread_entry(void* entry)
{
    reinterpret_cast<void (*)()>(entry)();
    return 0;
}

} // namespace

std::int32_t system_start_thread(void (*entry)())
{
    // The C library's own thread start, so that its per-thread state is
    // made for the thread.
    const std::uintptr_t thread =
        _beginthreadex(nullptr, 0, run_thread_entry, reinterpret_cast<void*>(entry), 0, nullptr);
    if (thread == 0) {
        return errno != 0 ? errno : EAGAIN;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return 0;
}

bool system_local_time(std::int64_t seconds, local_clock_time* out)
{
    const std::int64_t ticks = seconds * 10000000 + windows_to_unix_epoch_100ns;
    if (seconds < 0 || ticks < 0) {
        return false;
    }
    FILETIME file_time{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    if (!FileTimeToSystemTime(&file_time, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return false;
    }
    out->hour = local.wHour;
    out->minute = local.wMinute;
    out->second = local.wSecond;
    return true;
}

bool system_change_directory(const char* path)
{
    const std::wstring wide = wide_of_utf8(path);
    return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != 0;
}

// Windows has no address-space limit of ulimit's kind.
std::uint64_t system_address_space_limit_kb()
{
    return 0;
}
