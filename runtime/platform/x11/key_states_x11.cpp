#include "runtime/platform/x11/key_states_x11.h"

#include "runtime/platform/layer_hooks.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/x11_errors.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#include <array>
#include <atomic>
#include <cstddef>
#undef min
#undef max

namespace {

enum class key_query : std::uint8_t { lock_indicator, held };

struct key_query_row {
    std::int32_t virtual_key;
    key_query query;
    KeySym keysym;         // for held keys
    const char* indicator; // XKB indicator name for lock keys
};

// The virtual-key codes the runtime asks about and how X answers each.
constexpr std::array<key_query_row, 9> key_queries{{
    {vk_scroll_lock, key_query::lock_indicator, XK_Scroll_Lock, "Scroll Lock"},
    {vk_caps_lock, key_query::lock_indicator, XK_Caps_Lock, "Caps Lock"},
    {vk_num_lock, key_query::lock_indicator, XK_Num_Lock, "Num Lock"},
    {vk_left_shift, key_query::held, XK_Shift_L, nullptr},
    {vk_right_shift, key_query::held, XK_Shift_R, nullptr},
    {vk_left_control, key_query::held, XK_Control_L, nullptr},
    {vk_right_control, key_query::held, XK_Control_R, nullptr},
    {vk_left_alt, key_query::held, XK_Alt_L, nullptr},
    {vk_right_alt, key_query::held, XK_Alt_R, nullptr},
}};
static_assert(key_queries.size() == 9);

// Caps, Num and Scroll Lock: their XKB indicator names and their toggles.
constexpr std::array<const char*, 3> lock_indicator_names{"Caps Lock", "Num Lock", "Scroll Lock"};
constexpr std::array<std::uint32_t, 3> lock_toggles{lock_caps, lock_num, lock_scroll};
// Indicator bit of each lock on a connection, -1 when unknown.
using lock_bits = std::array<int, 3>;

lock_bits named_lock_indicator_bits(Display* display)
{
    lock_bits bits{-1, -1, -1};
    for (std::size_t i = 0; i < bits.size(); ++i) {
        int bit = -1;
        const Atom name = XInternAtom(display, lock_indicator_names[i], False);
        if (name != None && XkbGetNamedIndicator(display, name, &bit, nullptr, nullptr, nullptr)) {
            bits[i] = bit;
        }
    }
    return bits;
}

// One connection per asking thread, opened on the first query and kept for
// the thread's life: the main thread's sampling at start-up, and the pacing
// thread's lock-key step when it asks before the window's connection follows
// the indicators (or when that connection has no XKB).
struct key_connection {
    Display* display = nullptr;
    bool tried = false;
    std::array<KeyCode, key_queries.size()> keycodes{};
    std::array<Atom, key_queries.size()> indicator_atoms{};
    // Indicator bit of each lock (Caps, Num, Scroll), -1 when unknown.
    lock_bits lock_indicator_bits{-1, -1, -1};
    // The lit indicators as the server last told them. Once this
    // connection follows the indicator events, asking again needs no round
    // trip: a change arrives as an event.
    unsigned int lit = 0;
    bool lit_known = false;
    bool following_indicators = false;
    bool asked_for_indicator_events = false;
    int xkb_event_type = -1;

    ~key_connection()
    {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    bool open()
    {
        if (tried) {
            return display != nullptr;
        }
        tried = true;
        install_x11_error_handlers();
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            return false;
        }
        for (std::size_t i = 0; i < key_queries.size(); ++i) {
            keycodes[i] = XKeysymToKeycode(display, key_queries[i].keysym);
            if (key_queries[i].indicator != nullptr) {
                indicator_atoms[i] = XInternAtom(display, key_queries[i].indicator, False);
            }
        }
        lock_indicator_bits = named_lock_indicator_bits(display);
        return true;
    }
};

thread_local key_connection connection;

bool key_is_down(Display* display, KeyCode code)
{
    if (code == 0) {
        return false;
    }
    char keys[32] = {};
    XQueryKeymap(display, keys);
    const unsigned byte = static_cast<unsigned char>(keys[code / 8]);
    return (byte >> (code % 8U) & 1U) != 0;
}

bool indicator_is_on(Display* display, Atom name)
{
    Bool on = False;
    if (name == None || !XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr)) {
        return false;
    }
    return on == True;
}

// Asks the server for an event whenever an indicator changes (once per
// connection).
void follow_indicator_events(key_connection& c)
{
    if (c.asked_for_indicator_events) {
        return;
    }
    c.asked_for_indicator_events = true;
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(c.display, &opcode, &event_base, &error_base, &major, &minor)) {
        return;
    }
    if (XkbSelectEvents(c.display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask)) {
        c.xkb_event_type = event_base;
        c.following_indicators = true;
    }
}

// Reads the indicator changes that arrived since the last look; no round
// trip, only a read of what the connection already holds.
void take_indicator_events(key_connection& c)
{
    while (c.following_indicators && XPending(c.display) > 0) {
        XkbEvent event{};
        XNextEvent(c.display, &event.core);
        if (event.type == c.xkb_event_type && event.any.xkb_type == XkbIndicatorStateNotify) {
            c.lit = event.indicators.state;
        }
    }
}

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);

// The lock indicators as freeglut's connection follows them, through XKB
// events that its event reading takes (main thread).
struct indicator_follow_record {
    Display* display = nullptr;
    int event_base = -1;
    wire_converter previous = nullptr;
    // The lit indicators; -1 until they are followed. Written by the main
    // thread's event reading, read by any thread (release and acquire).
    std::atomic<std::int64_t> lit{-1};
    // Indicator bits of Caps, Num and Scroll Lock on that connection;
    // written once before lit, read after it.
    std::array<std::atomic<int>, 3> bits{-1, -1, -1};
};

indicator_follow_record indicator_follow;

// Runs inside Xlib's event reading: no Xlib call, only the record and the
// wake-up of whoever follows the lock keys.
Bool convert_xkb_event(Display* display, XEvent* event, xEvent* wire)
{
    const auto& f = indicator_follow;
    const Bool keep = f.previous(display, event, wire);
    if (keep == False || display != f.display || event->type != f.event_base) {
        return keep;
    }
    const auto* xkb = reinterpret_cast<const XkbEvent*>(event);
    if (xkb->any.xkb_type == XkbIndicatorStateNotify) {
        indicator_follow.lit.store(xkb->indicators.state, std::memory_order_release);
        layer_hooks.lock_toggles_changed();
    }
    return keep;
}

} // namespace

bool follow_lock_indicators(Display* display)
{
    auto& f = indicator_follow;
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (f.display != nullptr || !XkbQueryExtension(display, &opcode, &event_base, &error_base, &major, &minor) ||
        !XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask)) {
        return false;
    }
    const lock_bits bits = named_lock_indicator_bits(display);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        f.bits[i].store(bits[i]);
    }
    f.display = display;
    f.event_base = event_base;
    f.previous = XESetWireToEvent(display, event_base, convert_xkb_event);
    unsigned int lit = 0;
    // Selected before the state is read, so no change falls in between.
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &lit) == Success) {
        f.lit.store(lit, std::memory_order_release);
    }
    return true;
}

std::uint16_t key_state_x11(std::int32_t virtual_key)
{
    auto& c = connection;
    if (!c.open()) {
        return 0;
    }
    for (std::size_t i = 0; i < key_queries.size(); ++i) {
        const auto& row = key_queries[i];
        if (row.virtual_key != virtual_key) {
            continue;
        }
        std::uint16_t state = 0;
        if (row.query == key_query::lock_indicator && indicator_is_on(c.display, c.indicator_atoms[i])) {
            state |= key_state_toggled;
        }
        if (key_is_down(c.display, c.keycodes[i])) {
            state |= key_state_down;
        }
        return state;
    }
    return 0;
}

std::uint32_t toggles_of(unsigned int lit, const lock_bits& bits)
{
    std::uint32_t toggles = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] >= 0 && (lit >> bits[i] & 1U) != 0) {
            toggles |= lock_toggles[i];
        }
    }
    return toggles;
}

std::uint32_t lock_toggles_x11()
{
    const auto& f = indicator_follow;
    const std::int64_t followed = f.lit.load(std::memory_order_acquire);
    if (followed >= 0) {
        const lock_bits bits{f.bits[0].load(), f.bits[1].load(), f.bits[2].load()};
        return toggles_of(static_cast<unsigned int>(followed), bits);
    }
    auto& c = connection;
    if (!c.open()) {
        return 0;
    }
    if (!c.lit_known || !c.following_indicators) {
        follow_indicator_events(c);
        if (XkbGetIndicatorState(c.display, XkbUseCoreKbd, &c.lit) != Success) {
            return 0;
        }
        c.lit_known = true;
    }
    take_indicator_events(c);
    return toggles_of(c.lit, c.lock_indicator_bits);
}
