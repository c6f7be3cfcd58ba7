#include "runtime/platform/x11/window_events_x11.h"

#include "runtime/platform/x11/frame_wake_x11.h"
#include "runtime/platform/x11/key_states_x11.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>
// Xlibint.h's min and max macros would break the standard headers below.
#undef min
#undef max

#include <cstdlib>
#include <string>

namespace {

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);

// An intercepted event waiting for the events queued before it to be
// dispatched. position is the queue serial the first event after it gets.
struct held_event {
    std::int32_t type;
    std::int32_t a;
    std::int32_t b;
    unsigned long position;
    // The modifier and group state of a held key event.
    unsigned int key_state;
};
constexpr std::int32_t held_event_capacity = 32;

// Everything the converters need, found before they are installed: they run
// inside Xlib's event reading with the display locked, so they may make no
// Xlib call of their own.
struct window_hooks_record {
    Display* display = nullptr;
    Window window = 0;
    window_event_function handler = nullptr;
    Atom wm_protocols = None;
    Atom wm_delete_window = None;
    KeyCode pause_keycode = 0;
    KeyCode break_keycode = 0;
    KeyCode keypad_decimal_keycode = 0;
    // Enter and the keypad's Enter.
    KeyCode return_keycode = 0;
    KeyCode keypad_enter_keycode = 0;
    // What the keypad's decimal key was last pressed as (1 the decimal point,
    // 0 Delete), so that its release matches its press even when Num Lock
    // changed in between. Main thread.
    std::int32_t keypad_decimal_pressed_as = 0;
    wire_converter previous_client_message = nullptr;
    wire_converter previous_key_press = nullptr;
    wire_converter previous_key_release = nullptr;
    wire_converter previous_expose = nullptr;
    wire_converter previous_destroy_notify = nullptr;
    // Set by the Expose converter, taken by the display callback; both on
    // the main thread.
    bool exposed = false;
    // Main thread only: filled by the converters, emptied by
    // deliver_window_events.
    held_event held[held_event_capacity] = {};
    std::int32_t held_first = 0;
    std::int32_t held_count = 0;
};

window_hooks_record window_hooks;

bool is_close_request(const XClientMessageEvent& message)
{
    const auto& h = window_hooks;
    return message.window == h.window && message.message_type == h.wm_protocols && message.format == 32 &&
           static_cast<Atom>(message.data.l[0]) == h.wm_delete_window;
}

bool is_pause_key(const XKeyEvent& key)
{
    const auto& h = window_hooks;
    if (key.window != h.window) {
        return false;
    }
    return (h.pause_keycode != 0 && key.keycode == h.pause_keycode) ||
           (h.break_keycode != 0 && key.keycode == h.break_keycode);
}

// Converters run while Xlib reads events, which may be ahead of freeglut's
// dispatching (a whole batch is read at once): an intercepted event is held
// and handed on once the events before it have been dispatched, so that a
// Pause typed after Enter reaches the runtime after Enter.
void hold_event(Display* display, std::int32_t type, std::int32_t a, std::int32_t b, unsigned int key_state = 0)
{
    auto& h = window_hooks;
    if (h.held_count == held_event_capacity) {
        return;
    }
    const std::int32_t slot = (h.held_first + h.held_count) % held_event_capacity;
    h.held[slot] = {type, a, b, display->next_event_serial_num, key_state};
    ++h.held_count;
}

// The queue serial of the oldest event not yet taken from Xlib's queue.
unsigned long queue_position(Display* display)
{
    return display->head != nullptr ? display->head->qserial_num : display->next_event_serial_num;
}

// An event the runtime takes goes on to freeglut as an exposure of the
// window, so that freeglut runs the display callback at once, which hands
// held events on and draws a new frame. Only the Expose converter notes real
// exposures, so this one never makes the frame be drawn again.
Bool wake_display_callback(Display* display, XEvent* event)
{
    const auto& h = window_hooks;
    const unsigned long serial = event->xany.serial;
    *event = XEvent{};
    XExposeEvent& expose = event->xexpose;
    expose.type = Expose;
    expose.serial = serial;
    expose.display = display;
    expose.window = h.window;
    expose.width = 1;
    expose.height = 1;
    return True;
}

Bool convert_client_message(Display* display, XEvent* event, xEvent* wire)
{
    const auto& h = window_hooks;
    if (h.previous_client_message(display, event, wire) == False) {
        return False;
    }
    if (display != h.display) {
        return True;
    }
    if (!is_close_request(event->xclient)) {
        return True;
    }
    // freeglut would destroy the window here; the runtime ends the process
    // in its own time instead.
    hold_event(display, window_event_close, 0, 0);
    return wake_display_callback(display, event);
}

// Pause with Control held is Break.
Bool report_pause_key(Display* display, XEvent* event, bool pressed)
{
    const std::int32_t which = (event->xkey.state & ControlMask) != 0 ? pause_key_break : pause_key_plain;
    hold_event(display, window_event_pause_key, which, pressed ? 1 : -1);
    return wake_display_callback(display, event);
}

bool is_keypad_decimal_key(const XKeyEvent& key)
{
    const auto& h = window_hooks;
    return key.window == h.window && h.keypad_decimal_keycode != 0 && key.keycode == h.keypad_decimal_keycode;
}

// What the layout makes of the key is looked up when the event is handed on:
// the converter may make no Xlib call.
Bool report_keypad_decimal_key(Display* display, XEvent* event, bool pressed)
{
    hold_event(display, window_event_keypad_decimal, 0, pressed ? 1 : -1, event->xkey.state);
    return wake_display_callback(display, event);
}

// Enter with Ctrl held: freeglut would give it the 13 that Ctrl+M gives, and
// the runtime could not tell the two apart.
bool is_ctrl_enter_key(const XKeyEvent& key)
{
    const auto& h = window_hooks;
    if (key.window != h.window || (key.state & ControlMask) == 0) {
        return false;
    }
    return (h.return_keycode != 0 && key.keycode == h.return_keycode) ||
           (h.keypad_enter_keycode != 0 && key.keycode == h.keypad_enter_keycode);
}

Bool report_ctrl_enter_key(Display* display, XEvent* event, bool pressed)
{
    hold_event(display, window_event_ctrl_enter, 0, pressed ? 1 : -1);
    return wake_display_callback(display, event);
}

// Pause, Break, the keypad's decimal key and Enter with Ctrl held reach the
// runtime; every other key goes on to freeglut.
Bool convert_key(Display* display, XEvent* event, xEvent* wire, wire_converter previous, bool pressed)
{
    if (previous(display, event, wire) == False) {
        return False;
    }
    if (display != window_hooks.display) {
        return True;
    }
    if (is_pause_key(event->xkey)) {
        return report_pause_key(display, event, pressed);
    }
    if (is_keypad_decimal_key(event->xkey)) {
        return report_keypad_decimal_key(display, event, pressed);
    }
    if (is_ctrl_enter_key(event->xkey)) {
        return report_ctrl_enter_key(display, event, pressed);
    }
    return True;
}

Bool convert_key_press(Display* display, XEvent* event, xEvent* wire)
{
    return convert_key(display, event, wire, window_hooks.previous_key_press, true);
}

Bool convert_key_release(Display* display, XEvent* event, xEvent* wire)
{
    return convert_key(display, event, wire, window_hooks.previous_key_release, false);
}

// Expose events go on to freeglut; the converter only notes them.
Bool convert_expose(Display* display, XEvent* event, xEvent* wire)
{
    auto& h = window_hooks;
    const Bool keep = h.previous_expose(display, event, wire);
    if (keep != False && display == h.display && event->xexpose.window == h.window) {
        h.exposed = true;
    }
    return keep;
}

// The window destroyed by another client (freeglut ignores the event): the
// runtime ends as if it had been closed.
Bool convert_destroy_notify(Display* display, XEvent* event, xEvent* wire)
{
    const auto& h = window_hooks;
    const Bool keep = h.previous_destroy_notify(display, event, wire);
    if (keep == False || display != h.display || event->xdestroywindow.window != h.window) {
        return keep;
    }
    hold_event(display, window_event_destroyed, 0, 0);
    return wake_display_callback(display, event);
}

// A close request that Xlib queued before the converters were installed
// would reach freeglut, which destroys the window: take it out of the queue
// and hold it like one the converter caught. Other client messages go back
// in their order.
void take_queued_close_requests(Display* display)
{
    const auto& h = window_hooks;
    XEvent others[held_event_capacity];
    std::int32_t count = 0;
    XEvent event;
    while (count < held_event_capacity && XCheckTypedWindowEvent(display, h.window, ClientMessage, &event)) {
        if (is_close_request(event.xclient)) {
            hold_event(display, window_event_close, 0, 0);
        } else {
            others[count++] = event;
        }
    }
    while (count > 0) {
        XPutBackEvent(display, &others[--count]);
    }
}

// The keypad's decimal key: the key whose symbol without Num Lock is
// KP_Delete, in every layout that has one.
KeyCode find_keypad_decimal_key(Display* display)
{
    for (const KeySym symbol : {KeySym{XK_KP_Delete}, KeySym{XK_KP_Decimal}, KeySym{XK_KP_Separator}}) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        if (code != 0) {
            return code;
        }
    }
    return 0;
}

// Whether the keypad's decimal key types in this state (Num Lock on, or the
// third and fourth levels some layouts give it), rather than being Delete.
bool keypad_decimal_types(Display* display, unsigned int key_state)
{
    KeySym symbol = NoSymbol;
    unsigned int consumed = 0;
    if (XkbLookupKeySym(display, window_hooks.keypad_decimal_keycode, key_state, &consumed, &symbol) == False) {
        return false;
    }
    return symbol != NoSymbol && symbol != XK_KP_Delete && symbol != XK_Delete;
}

// The runtime gets the decimal point whatever the layout makes the key type
// (a comma, which no number takes, in Hungarian and German ones).
void deliver_keypad_decimal_key(const held_event& event)
{
    auto& h = window_hooks;
    if (event.b > 0) {
        h.keypad_decimal_pressed_as = keypad_decimal_types(h.display, event.key_state) ? 1 : 0;
    }
    h.handler(window_event_keypad_decimal, h.keypad_decimal_pressed_as, event.b);
}

} // namespace

bool install_window_event_hooks(std::uint64_t window, window_event_function handler)
{
    auto& h = window_hooks;
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr || handler == nullptr) {
        return false;
    }
    h.display = display;
    h.window = static_cast<Window>(window);
    h.handler = handler;
    h.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    h.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    h.pause_keycode = XKeysymToKeycode(display, XK_Pause);
    h.break_keycode = XKeysymToKeycode(display, XK_Break);
    h.keypad_decimal_keycode = find_keypad_decimal_key(display);
    h.return_keycode = XKeysymToKeycode(display, XK_Return);
    h.keypad_enter_keycode = XKeysymToKeycode(display, XK_KP_Enter);
    h.previous_client_message = XESetWireToEvent(display, ClientMessage, convert_client_message);
    h.previous_key_press = XESetWireToEvent(display, KeyPress, convert_key_press);
    h.previous_key_release = XESetWireToEvent(display, KeyRelease, convert_key_release);
    h.previous_expose = XESetWireToEvent(display, Expose, convert_expose);
    h.previous_destroy_notify = XESetWireToEvent(display, DestroyNotify, convert_destroy_notify);
    take_queued_close_requests(display);
    follow_lock_indicators(display);
    open_frame_wake();
    return true;
}

bool wait_for_window_events(std::int32_t timeout_ms)
{
    const auto& h = window_hooks;
    const int descriptor = frame_wake_descriptor();
    if (h.display == nullptr || descriptor < 0) {
        // Without the hooks nothing wakes the loop: it looks every 8 ms.
        usleep(8000);
        return true;
    }
    // Events Xlib has read already (during a reply, say) are not on the
    // socket any more.
    if (XPending(h.display) > 0) {
        return false;
    }
    pollfd waits[2] = {{ConnectionNumber(h.display), POLLIN, 0}, {descriptor, POLLIN, 0}};
    if (poll(waits, 2, timeout_ms) <= 0 || (waits[1].revents & POLLIN) == 0) {
        return false;
    }
    return take_frame_wake();
}

void sync_window_events()
{
    const auto& h = window_hooks;
    if (h.display != nullptr) {
        XSync(h.display, False);
    }
}

void deliver_window_events(bool dispatching_key)
{
    auto& h = window_hooks;
    if (h.display == nullptr || h.held_count == 0) {
        return;
    }
    const unsigned long next = queue_position(h.display);
    while (h.held_count > 0) {
        const held_event event = h.held[h.held_first];
        // Queue serials run on by one per event and freeglut takes events in
        // order, so a key event being dispatched is the one just before the
        // queue's head: it came after the held event when its serial,
        // next - 1, is at least position.
        const bool earlier_ones_dispatched = dispatching_key ? event.position < next : event.position <= next;
        if (!earlier_ones_dispatched) {
            return;
        }
        h.held_first = (h.held_first + 1) % held_event_capacity;
        --h.held_count;
        if (event.type == window_event_keypad_decimal) {
            deliver_keypad_decimal_key(event);
        } else {
            h.handler(event.type, event.a, event.b);
        }
    }
}

bool take_window_exposed()
{
    auto& h = window_hooks;
    const bool exposed = h.exposed;
    h.exposed = false;
    return exposed;
}

void enable_detectable_auto_repeat()
{
    Display* display = glXGetCurrentDisplay();
    if (display == nullptr) {
        return;
    }
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
}
