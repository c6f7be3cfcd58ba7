#include "runtime/platform/x11/key_states_x11.h"

#include "runtime/platform/platform.h"
#include "runtime/platform/x11/x11_errors.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <array>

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

// One connection per asking thread (the main thread's sampling at start-up,
// the pacing thread's lock-key step), opened on the first query and kept for
// the thread's life.
struct key_connection {
    Display* display = nullptr;
    bool tried = false;
    std::array<KeyCode, key_queries.size()> keycodes{};
    std::array<Atom, key_queries.size()> indicator_atoms{};
    // Indicator bit of each lock (Caps, Num, Scroll), -1 when unknown.
    std::array<int, 3> lock_indicator_bits{-1, -1, -1};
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
        constexpr std::array<const char*, 3> lock_names{"Caps Lock", "Num Lock", "Scroll Lock"};
        static_assert(lock_names.size() == std::tuple_size_v<decltype(lock_indicator_bits)>);
        for (std::size_t i = 0; i < lock_names.size(); ++i) {
            int bit = -1;
            const Atom name = XInternAtom(display, lock_names[i], False);
            if (name != None && XkbGetNamedIndicator(display, name, &bit, nullptr, nullptr, nullptr)) {
                lock_indicator_bits[i] = bit;
            }
        }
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
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8) & 1U) != 0;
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

} // namespace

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

std::uint32_t lock_toggles_x11()
{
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
    const unsigned int lit = c.lit;
    constexpr std::array<std::uint32_t, 3> lock_bits{lock_caps, lock_num, lock_scroll};
    std::uint32_t toggles = 0;
    for (std::size_t i = 0; i < lock_bits.size(); ++i) {
        const int bit = c.lock_indicator_bits[i];
        if (bit >= 0 && (lit >> bit & 1U) != 0) {
            toggles |= lock_bits[i];
        }
    }
    return toggles;
}
