// The mouse event queue that the window's mouse callbacks feed, for the
// input-device facilities (which this program does not use). A fixed ring:
// while it is full new events are dropped.
//
// Written on the main thread (mouse callbacks, the raw-motion hook); read by
// whoever reads the input devices. The ring is single-producer
// single-consumer: an entry is written before write_index moves (release)
// and the reader loads write_index with acquire.
#pragma once

#include <atomic>
#include <cstdint>

enum mouse_event_kind : std::int32_t {
    mouse_press = 1,
    mouse_release = 2,
    mouse_motion = 3,
};

struct mouse_event {
    std::int32_t kind = 0;
    // 1 left, 2 right, 3 middle, 4 wheel up, 5 wheel down; 0 for motion.
    std::int32_t button = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Movement since the previous position.
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    // Buttons held (bit n - 1 for button n) and wheel steps after the event.
    std::int32_t buttons = 0;
    std::int32_t wheel = 0;
};

constexpr std::int32_t mouse_queue_size = 256;

struct mouse_queue_record {
    mouse_event events[mouse_queue_size];
    std::atomic<std::int32_t> write_index{0};
    std::atomic<std::int32_t> read_index{0};
    // Main thread only: the state the next event starts from.
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
    std::int32_t buttons = 0;
    std::int32_t wheel = 0;
};

extern mouse_queue_record mouse_queue;

// At start-up: the first entry's buttons and wheel become 0.
void reset_first_mouse_event();
// Everything back to its start (tests).
void reset_mouse_queue();

void queue_mouse_button(std::int32_t button, bool pressed, std::int32_t x, std::int32_t y);
void queue_mouse_position(std::int32_t x, std::int32_t y, bool settle);
// Raw movement (the window-event hook's type 3).
void queue_mouse_movement(std::int32_t dx, std::int32_t dy);
// The oldest event; false when the queue is empty.
bool read_mouse_event(mouse_event* out);

// The freeglut callbacks' mapping of button numbers.
std::int32_t mouse_button_of_glut(std::int32_t glut_button);
