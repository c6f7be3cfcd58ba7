// An exception that nothing catches ends the process with one line.
#include "runtime/platform/error_lines.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/process.h"

#include <exception>
#include <new>

namespace {

// Rethrows the exception still current in the terminate handler, since only a catch clause can
// tell its type.
[[noreturn]] void on_uncaught_exception()
{
    bool out_of_memory = false;
    const char* what = nullptr;
    // Null when std::terminate was called with no exception, as for a joinable std::thread
    // destroyed: the line then says "unknown".
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            // bad_alloc derives from std::exception, so its clause must stay first.
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    const std::uint64_t limit_kb = system_address_space_limit_kb();
    if (!out_of_memory) {
        error_line("An exception that nothing caught ends the program: %s.\n", what != nullptr ? what : "unknown");
    } else if (limit_kb != 0) {
        error_line("Out of memory: the memory asked for is not there under the address-space limit (ulimit -v) "
                   "of %llu kB.\n",
                   static_cast<unsigned long long>(limit_kb));
    } else {
        error_line("Out of memory: the memory asked for is not there.\n");
    }
    // A terminate handler must not return to its caller.
    end_process(1);
}

} // namespace

// The handler is process-wide; an exception that escapes before this call meets the default one.
void end_uncaught_exceptions_with_a_line()
{
    std::set_terminate(on_uncaught_exception);
}
