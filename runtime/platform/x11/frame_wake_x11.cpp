#include "runtime/platform/x11/frame_wake_x11.h"

#include <X11/Xlib.h>
#include <atomic>
#include <mutex>

namespace {

// The second connection over which a published frame wakes the main
// thread's event loop: the producer's thread sends a client message to the
// window, which freeglut's connection then reads.
struct frame_wake_record {
    std::mutex lock;
    Display* display = nullptr;
    Atom frame_ready = None;
    bool unavailable = false;
    // The window to wake; 0 until the hooks are installed (main thread).
    std::atomic<Window> window{0};
};

frame_wake_record frame_wake;

} // namespace

void set_frame_wake_window(unsigned long window)
{
    frame_wake.window.store(window, std::memory_order_release);
}

void notify_frame_ready()
{
    auto& w = frame_wake;
    const Window window = w.window.load(std::memory_order_acquire);
    if (window == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.display == nullptr && !w.unavailable) {
        w.display = XOpenDisplay(nullptr);
        w.unavailable = w.display == nullptr;
        if (w.display != nullptr) {
            w.frame_ready = XInternAtom(w.display, frame_ready_atom_name, False);
        }
    }
    if (w.display == nullptr) {
        return;
    }
    XClientMessageEvent message{};
    message.type = ClientMessage;
    message.display = w.display;
    message.window = window;
    message.message_type = w.frame_ready;
    message.format = 32;
    // No event mask: the event goes to the window's creator, freeglut.
    XSendEvent(w.display, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
    XFlush(w.display);
}
