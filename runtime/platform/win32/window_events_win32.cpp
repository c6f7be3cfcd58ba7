#include "runtime/platform/win32/window_events_win32.h"

#include "runtime/platform/win32/key_states_win32.h"

#include <atomic>
#include <windows.h>

namespace {

// Bits 16-23 of a key message's lParam hold the key's scan code, bit 24
// says whether it came with the E0 prefix of the extended keys.
constexpr unsigned scan_code_shift = 16;
constexpr LPARAM scan_code_mask = 0x1FF;
// The keypad's decimal key (without E0; Delete is the same code with it).
constexpr LPARAM keypad_decimal_scan_code = 0x053;
// Break, Ctrl with Pause (E0 46).
constexpr LPARAM break_scan_code = 0x146;

struct window_procedure_record {
    HWND window = nullptr;
    WNDPROC freeglut_procedure = nullptr;
    window_event_function handler = nullptr;
    // What the keypad's decimal key was last pressed as (1 the decimal
    // point, 0 Delete), so that its release matches its press even when Num
    // Lock changed in between.
    std::int32_t keypad_decimal_pressed_as = 0;
    // Set by a paint request, taken by the display callback.
    bool exposed = false;
    // The auto-reset event that a published frame sets; made once, then
    // read by any thread.
    std::atomic<HANDLE> frame_wake{nullptr};
};

window_procedure_record window_procedure;

LPARAM scan_code_of(LPARAM l_param)
{
    return (l_param >> scan_code_shift) & scan_code_mask;
}

bool is_key_message(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

std::int32_t direction_of(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? 1 : -1;
}

// Pause and Break (Ctrl with Pause, which Windows reports as VK_CANCEL) and
// the keypad's decimal key go to the runtime; true when the key was one.
bool take_key(UINT message, WPARAM w_param, LPARAM l_param)
{
    auto& w = window_procedure;
    const std::int32_t direction = direction_of(message);
    if (w_param == VK_PAUSE) {
        w.handler(window_event_pause_key, pause_key_plain, direction);
        return true;
    }
    if (w_param == VK_CANCEL) {
        w.handler(window_event_pause_key, pause_key_break, direction);
        return true;
    }
    if (scan_code_of(l_param) == keypad_decimal_scan_code) {
        // Num Lock off (or Shift over it) makes the key Delete; otherwise
        // it types whatever the layout says, and the runtime takes a point.
        if (direction > 0) {
            w.keypad_decimal_pressed_as = w_param == VK_DELETE ? 0 : 1;
        }
        w.handler(window_event_keypad_decimal, w.keypad_decimal_pressed_as, direction);
        return true;
    }
    return false;
}

// The character that the keyboard translation made of a key the runtime
// took (Ctrl+Break gives ^C, the keypad's key its layout's separator)
// reaches nobody.
bool is_taken_key_character(LPARAM l_param)
{
    const LPARAM scan_code = scan_code_of(l_param);
    return scan_code == keypad_decimal_scan_code || scan_code == break_scan_code;
}

LRESULT pass_on(HWND window, UINT message, WPARAM w_param, LPARAM l_param)
{
    return CallWindowProcW(window_procedure.freeglut_procedure, window, message, w_param, l_param);
}

LRESULT CALLBACK runtime_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param)
{
    auto& w = window_procedure;
    if (window != w.window) {
        return pass_on(window, message, w_param, l_param);
    }
    if (is_key_message(message)) {
        publish_lock_toggles_here();
        if (take_key(message, w_param, l_param)) {
            return 0;
        }
        return pass_on(window, message, w_param, l_param);
    }
    switch (message) {
    case WM_CLOSE:
        // freeglut would destroy the window here; the runtime ends the
        // process in its own time instead.
        w.handler(window_event_close, 0, 0);
        return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (is_taken_key_character(l_param)) {
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // Alt or F10 alone would open the window menu's keyboard mode,
        // which takes the next key from the window; Alt+Space still opens
        // the menu.
        if ((w_param & 0xFFF0) == SC_KEYMENU && l_param == 0) {
            return 0;
        }
        break;
    case WM_PAINT:
        w.exposed = true;
        break;
    case WM_SETFOCUS:
    case WM_ACTIVATE:
        // The thread's key states catch up with the keyboard when the
        // window gets the focus back.
        publish_lock_toggles_here();
        break;
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        // The title in UTF-16: freeglut's procedure would keep it in the
        // ANSI code page.
        return DefWindowProcW(window, message, w_param, l_param);
    default:
        break;
    }
    return pass_on(window, message, w_param, l_param);
}

} // namespace

bool install_window_procedure_hook(std::uint64_t window, window_event_function handler)
{
    auto& w = window_procedure;
    const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (handle == nullptr || !IsWindow(handle) || handler == nullptr) {
        return false;
    }
    w.window = handle;
    w.handler = handler;
    // A wide procedure makes the window a Unicode one; CallWindowProcW
    // hands freeglut's procedure its messages as it expects them.
    w.freeglut_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(runtime_window_procedure)));
    if (w.frame_wake.load() == nullptr) {
        w.frame_wake.store(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    }
    publish_lock_toggles_here();
    return w.freeglut_procedure != nullptr;
}

void deliver_window_events_win32(bool)
{
}

bool take_window_exposed_win32()
{
    auto& w = window_procedure;
    const bool exposed = w.exposed;
    w.exposed = false;
    return exposed;
}

void notify_frame_ready_win32()
{
    const HANDLE wake = window_procedure.frame_wake.load();
    if (wake != nullptr) {
        SetEvent(wake);
    }
}

bool wait_for_window_events_win32(std::int32_t timeout_ms)
{
    const HANDLE wake = window_procedure.frame_wake.load();
    if (wake == nullptr) {
        // Without the hook nothing wakes the loop: it looks every 8 ms.
        Sleep(8);
        return true;
    }
    // Input already in the queue counts, not only input that came since
    // the last look: freeglut's round may have left some.
    const DWORD result = MsgWaitForMultipleObjectsEx(
        1, &wake, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return result == WAIT_OBJECT_0;
}
