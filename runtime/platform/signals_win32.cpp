// The floating-point signal on Windows: a vectored exception handler, which
// sees a fault before any frame-based handler and on the faulting thread.
#include "runtime/platform/signals.h"

#include <cerrno>
#include <windows.h>

namespace {

HANDLE wake_event()
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(signal_watch.write_end.load()));
}

// The faults the floating-point signal stands for. The integer division of
// the smallest number by -1 comes as an overflow on Windows and as a
// division by zero under some of its emulations: both count.
bool is_arithmetic_fault(DWORD code)
{
    switch (code) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
        return true;
    default:
        return false;
    }
}

// Only notes the fault and wakes the signal thread, then parks the thread
// for good: going on would run the faulting instruction again.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* exception)
{
    auto& s = signal_watch;
    if (exception == nullptr || exception->ExceptionRecord == nullptr ||
        !is_arithmetic_fault(exception->ExceptionRecord->ExceptionCode) || s.write_end.load() < 0 ||
        s.fpe_report.load() == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    s.fpe_noted.store(1);
    SetEvent(wake_event());
    for (;;) {
        Sleep(INFINITE);
    }
}

// The handler goes in once per process; install_fpe_handler only changes
// the report.
struct exception_handler_record {
    void* handler = nullptr;
};

exception_handler_record exception_handler;

} // namespace

void reset_signal_watch()
{
    auto& s = signal_watch;
    const int event = s.write_end.exchange(-1);
    s.read_end.store(-1);
    if (event >= 0) {
        CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(event)));
    }
    s.fpe_report.store(nullptr);
    s.fpe_noted.store(0);
    s.fpe_reported = false;
}

// Windows has no broken-pipe signal: a write to a pipe nobody reads fails.
void ignore_broken_pipes()
{
}

// Windows has no child signal: nothing to put back.
void restore_child_signal()
{
}

std::int32_t open_signal_pipe()
{
    auto& s = signal_watch;
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        return ENOMEM;
    }
    const auto value = static_cast<int>(reinterpret_cast<std::intptr_t>(event));
    s.read_end.store(value);
    s.write_end.store(value);
    return 0;
}

void signal_thread()
{
    for (;;) {
        const int event = signal_watch.read_end.load();
        if (event < 0 || WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(event)), INFINITE) !=
                             WAIT_OBJECT_0) {
            return;
        }
        run_noted_reports();
    }
}

void install_fpe_handler(void (*report)())
{
    signal_watch.fpe_report.store(report);
    if (exception_handler.handler == nullptr) {
        exception_handler.handler = AddVectoredExceptionHandler(1, on_exception);
    }
}
