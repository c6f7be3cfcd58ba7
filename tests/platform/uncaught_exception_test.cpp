// An exception that nothing catches, such as the GL driver's compiler's
// std::bad_alloc under a memory limit: one line and status 1, no abort.
#include "runtime/platform/platform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace {

// Above any address space a process uses, sanitizers' shadow memory
// among it: a limit that is there and takes nothing away.
constexpr rlim_t high_limit_bytes = rlim_t{1} << 62;

// Under a limit or not, with the line installed, thrower runs on a thread
// of its own, as the GL driver's do.
[[noreturn]] void throw_on_a_thread_of_its_own(void (*thrower)(), bool limited)
{
    if (limited) {
        const rlimit limit{high_limit_bytes, high_limit_bytes};
        setrlimit(RLIMIT_AS, &limit);
    }
    end_uncaught_exceptions_with_a_line();
    std::thread(thrower).join();
    std::abort();
}

void throw_bad_alloc()
{
    throw std::bad_alloc();
}

void throw_runtime_error()
{
    throw std::runtime_error("the compiler gave up");
}

void throw_a_number()
{
    throw 7;
}

TEST(uncaught_exception, ends_with_one_line_and_status_one)
{
    struct exception_case {
        const char* what;
        void (*thrower)();
        bool limited;
        const char* line;
    };
    const exception_case cases[] = {
        {"out of memory", throw_bad_alloc, false, "^Out of memory: the memory asked for is not there\\.\n$"},
        {"out of memory under a limit", throw_bad_alloc, true,
         "^Out of memory: the memory asked for is not there under the address-space limit \\(ulimit -v\\) of "
         "4503599627370496 kB\\.\n$"},
        {"another exception", throw_runtime_error, false,
         "^An exception that nothing caught ends the program: the compiler gave up\\.\n$"},
        {"not an exception", throw_a_number, false,
         "^An exception that nothing caught ends the program: unknown\\.\n$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(throw_on_a_thread_of_its_own(c.thrower, c.limited), ::testing::ExitedWithCode(1), c.line);
    }
}

} // namespace
