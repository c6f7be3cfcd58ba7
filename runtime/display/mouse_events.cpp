/*
 * Turns mouse input into events in a fixed ring that one thread fills and another may empty
 * without a lock. queue_mouse_button and queue_mouse_position update the shared state before push,
 * which stamps the held buttons and wheel count on the event. read_mouse_event takes events out in
 * the same order.
 */
#include "runtime/display/mouse_events.h"

#include "runtime/base/record_reset.h"

mouse_queue_record mouse_queue;

namespace {

void push(mouse_event event)
{
    auto& q = mouse_queue;
    event.buttons = q.buttons;
    event.wheel = q.wheel;
    const std::int32_t write = q.write_index.load(std::memory_order_relaxed);
    const std::int32_t next = (write + 1) % mouse_queue_size;
    // One entry stays unused so that equal indices mean empty: of 256, at most 255 hold events. A
    // dropped event's button and wheel changes stay in q for later ones.
    if (next == q.read_index.load(std::memory_order_acquire)) {
        return;
    }
    q.events[write] = event;
    q.write_index.store(next, std::memory_order_release);
}

} // namespace

void reset_first_mouse_event()
{
    auto& first = mouse_queue.events[0];
    first.buttons = 0;
    first.wheel = 0;
}

void reset_mouse_queue()
{
    reinitialise(mouse_queue);
}

std::int32_t mouse_button_of_glut(std::int32_t glut_button)
{
    switch (glut_button) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    case 5:
        return 5;
    default:
        return 1;
    }
}

void queue_mouse_button(std::int32_t button, bool pressed, std::int32_t x, std::int32_t y)
{
    auto& q = mouse_queue;
    // Button 3 gives 1 << 2, which is 4; button must be at least 1.
    const std::int32_t bit = 1 << (button - 1);
    q.buttons = pressed ? q.buttons | bit : q.buttons & ~bit;
    if (pressed && button == 4) {
        ++q.wheel;
    } else if (pressed && button == 5) {
        --q.wheel;
    }
    push({pressed ? mouse_press : mouse_release, button, x, y, 0, 0, 0, 0});
}

void queue_mouse_position(std::int32_t x, std::int32_t y, bool settle)
{
    auto& q = mouse_queue;
    // With settle the new position is recorded, but the jump to it does not count as movement.
    const std::int32_t dx = settle ? 0 : x - q.last_x;
    const std::int32_t dy = settle ? 0 : y - q.last_y;
    q.last_x = x;
    q.last_y = y;
    push({mouse_motion, 0, x, y, dx, dy, 0, 0});
}

void queue_mouse_movement(std::int32_t dx, std::int32_t dy)
{
    auto& q = mouse_queue;
    push({mouse_motion, 0, q.last_x, q.last_y, dx, dy, 0, 0});
}

bool read_mouse_event(mouse_event* out)
{
    auto& q = mouse_queue;
    const std::int32_t read = q.read_index.load(std::memory_order_relaxed);
    if (read == q.write_index.load(std::memory_order_acquire)) {
        return false;
    }
    *out = q.events[read];
    // Moved only after the copy, since push may then overwrite the entry.
    q.read_index.store((read + 1) % mouse_queue_size, std::memory_order_release);
    return true;
}
