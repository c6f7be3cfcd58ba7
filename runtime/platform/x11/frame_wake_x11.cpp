#include "runtime/platform/x11/frame_wake_x11.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Made by the main thread before any other thread can publish a frame into
// the window; read by the producer's threads (release and acquire).
struct frame_wake_record {
    std::atomic<int> descriptor{-1};
};

frame_wake_record frame_wake;

} // namespace

void open_frame_wake()
{
    auto& w = frame_wake;
    if (w.descriptor.load(std::memory_order_acquire) < 0) {
        w.descriptor.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), std::memory_order_release);
    }
}

int frame_wake_descriptor()
{
    return frame_wake.descriptor.load(std::memory_order_acquire);
}

void notify_frame_ready()
{
    const int descriptor = frame_wake_descriptor();
    if (descriptor < 0) {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter only means that a wake-up is pending already.
    static_cast<void>(write(descriptor, &one, sizeof one) == sizeof one);
}

bool take_frame_wake()
{
    std::uint64_t count = 0;
    return read(frame_wake_descriptor(), &count, sizeof count) == sizeof count && count > 0;
}
