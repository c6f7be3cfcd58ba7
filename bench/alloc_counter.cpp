// A preload library that counts the heap allocations of a whole process,
// the GL driver's and the X libraries' included, per thread:
//
//   AGE_ALLOC_COUNTS=FILE LD_PRELOAD=libage_alloc_counter.so PROGRAM
//
// FILE (made by the probe, as large as alloc_counts) gets the counts; with
// AGE_ALLOC_TRACE=FILE2 as well, every allocation made while the probe sets
// tracing writes its size, its thread and its call stack to FILE2.
#include "bench/alloc_counts.h"
#include "runtime/base/atomic_view.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Counts made before the file is mapped land here.
alloc_counts early_counts;
alloc_counts* counts = &early_counts;
int trace_file = -1;
std::atomic_flag trace_lock = ATOMIC_FLAG_INIT;

thread_local __attribute__((tls_model("initial-exec"))) std::int32_t own_tid = 0;
thread_local __attribute__((tls_model("initial-exec"))) bool in_trace = false;

std::int32_t this_tid()
{
    if (own_tid == 0) {
        own_tid = static_cast<std::int32_t>(syscall(SYS_gettid));
    }
    return own_tid;
}

alloc_thread_counts& thread_entry(std::int32_t tid)
{
    auto* threads = counts->threads;
    for (int i = 0; i < alloc_count_threads - 1; ++i) {
        atomic_view<std::int32_t> slot(threads[i].tid);
        std::int32_t seen = slot.load(std::memory_order_relaxed);
        if (seen == 0 && slot.compare_exchange_strong(seen, tid)) {
            return threads[i];
        }
        if (seen == tid) {
            return threads[i];
        }
    }
    return threads[alloc_count_threads - 1];
}

void write_text(const char* text)
{
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    if (write(trace_file, text, length) < 0) {
        trace_file = -1;
    }
}

void write_number(std::uint64_t value)
{
    char digits[24];
    int at = 23;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_text(digits + at);
}

// The stack of one allocation; allocations the tracing itself makes are
// counted but not traced.
void trace(std::size_t size, std::int32_t tid)
{
    if (trace_file < 0 || in_trace || __atomic_load_n(&counts->tracing, __ATOMIC_RELAXED) == 0) {
        return;
    }
    in_trace = true;
    void* frames[40];
    const int depth = backtrace(frames, 40);
    while (trace_lock.test_and_set(std::memory_order_acquire)) {
    }
    write_text("alloc ");
    write_number(size);
    write_text(" tid ");
    write_number(static_cast<std::uint64_t>(tid));
    write_text("\n");
    // The first two frames are this library's.
    backtrace_symbols_fd(frames + 2, depth > 2 ? depth - 2 : 0, trace_file);
    write_text("end\n");
    trace_lock.clear(std::memory_order_release);
    in_trace = false;
}

void count(std::size_t size)
{
    const std::int32_t tid = this_tid();
    __atomic_fetch_add(&counts->count, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&counts->bytes, size, __ATOMIC_RELAXED);
    alloc_thread_counts& t = thread_entry(tid);
    __atomic_fetch_add(&t.count, 1, __ATOMIC_RELAXED);
    __atomic_fetch_add(&t.bytes, size, __ATOMIC_RELAXED);
    trace(size, tid);
}

__attribute__((constructor)) void attach_counts()
{
    const char* name = std::getenv("AGE_ALLOC_COUNTS");
    if (name != nullptr) {
        const int file = open(name, O_RDWR | O_CLOEXEC);
        if (file >= 0) {
            void* shared = mmap(nullptr, sizeof(alloc_counts), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
            close(file);
            if (shared != MAP_FAILED) {
                counts = static_cast<alloc_counts*>(shared);
                __atomic_store_n(&counts->attached, 1, __ATOMIC_RELEASE);
            }
        }
    }
    const char* trace_name = std::getenv("AGE_ALLOC_TRACE");
    if (trace_name != nullptr) {
        // backtrace loads its unwinder on first use, which allocates.
        void* frame = nullptr;
        in_trace = true;
        backtrace(&frame, 1);
        in_trace = false;
        trace_file = open(trace_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    count(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size)
{
    count(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* block, std::size_t size)
{
    count(size);
    return __libc_realloc(block, size);
}

void* reallocarray(void* block, std::size_t n, std::size_t size)
{
    if (size != 0 && n > static_cast<std::size_t>(-1) / size) {
        return nullptr;
    }
    return realloc(block, n * size);
}

void free(void* block)
{
    if (block != nullptr) {
        __atomic_fetch_add(&counts->frees, 1, __ATOMIC_RELAXED);
    }
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return 12; // ENOMEM
    }
    *out = block;
    return 0;
}

void* valloc(std::size_t size)
{
    return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}

} // extern "C"
