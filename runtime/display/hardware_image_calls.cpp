// The calls through which the image statements on the program thread reach
// the hardware-image store. Neither makes an OpenGL call: a new image waits
// for its upload until its first use on the main thread, and a deletion waits
// in a queue for the display callback.
#include "runtime/base/runtime_alloc.h"
#include "runtime/display/hardware_images.h"
#include "runtime/screen/images.h"

#include <cstddef>
#include <mutex>

namespace {

// Deletion queue: filled on the program thread, drained on the main thread.
struct free_queue_record {
    std::mutex lock;
    std::int32_t* handles = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

free_queue_record free_queue;

} // namespace

std::int32_t hardware_image_from_pixels(std::int32_t width, std::int32_t height, const std::uint32_t* pixels)
{
    // A deferred image with its own copy makes no OpenGL call here.
    return create_hardware_image(width, height, const_cast<std::uint32_t*>(pixels),
                                 hardware_image_deferred | hardware_image_copy);
}

void queue_hardware_image_free(std::int32_t handle)
{
    auto& q = free_queue;
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.count == q.capacity) {
        const std::int32_t capacity = q.capacity * 2 + 8;
        void* grown = runtime_realloc(q.handles, static_cast<std::size_t>(capacity) * sizeof(std::int32_t));
        if (grown == nullptr) {
            // The texture then lives until the process ends.
            return;
        }
        q.handles = static_cast<std::int32_t*>(grown);
        q.capacity = capacity;
    }
    q.handles[q.count++] = handle;
}

void free_queued_hardware_images()
{
    auto& q = free_queue;
    for (;;) {
        std::int32_t handle = 0;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.count == 0) {
                return;
            }
            handle = q.handles[--q.count];
        }
        free_hardware_img(handle);
    }
}

std::int32_t queued_hardware_image_frees()
{
    auto& q = free_queue;
    std::lock_guard<std::mutex> guard(q.lock);
    return q.count;
}

void reset_hardware_image_queue()
{
    auto& q = free_queue;
    std::lock_guard<std::mutex> guard(q.lock);
    q.count = 0;
}
