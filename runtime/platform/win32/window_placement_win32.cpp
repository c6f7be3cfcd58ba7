#include "runtime/platform/win32/window_placement_win32.h"

#include <windows.h>

namespace {

// The border of a window without a sizing frame.
constexpr LONG_PTR fixed_window_style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Everything of a window's frame, which full screen takes away.
constexpr LONG_PTR frame_style = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The window's style before full screen. Main thread.
struct full_screen_record {
    bool entered = false;
    LONG_PTR style = 0;
};

full_screen_record full_screen;

HWND handle_of(std::uint64_t window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// The offset of the client area's top-left pixel from the window's.
POINT client_inset(HWND window)
{
    RECT outer{};
    POINT client{0, 0};
    GetWindowRect(window, &outer);
    ClientToScreen(window, &client);
    return {client.x - outer.left, client.y - outer.top};
}

} // namespace

void fix_window_size_win32(std::uint64_t window, std::int32_t width, std::int32_t height)
{
    const HWND handle = handle_of(window);
    if (handle == nullptr || width <= 0 || height <= 0 || full_screen.entered) {
        return;
    }
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    const LONG_PTR wanted = (style & ~frame_style) | fixed_window_style;
    if (wanted != style) {
        SetWindowLongPtrW(handle, GWL_STYLE, wanted);
    }
    // The frame around a client area of the size asked for, at the window's
    // own place.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(wanted), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)));
    SetWindowPos(handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

void release_window_size_win32(std::uint64_t)
{
}

bool read_window_size_limits_win32(std::uint64_t, window_size_limits*)
{
    return false;
}

void enter_full_screen_win32(std::uint64_t window)
{
    auto& f = full_screen;
    const HWND handle = handle_of(window);
    if (handle == nullptr || f.entered) {
        return;
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    f.style = GetWindowLongPtrW(handle, GWL_STYLE);
    f.entered = true;
    SetWindowLongPtrW(handle, GWL_STYLE, (f.style & ~frame_style) | WS_POPUP);
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(handle, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void leave_full_screen_win32(std::uint64_t window)
{
    auto& f = full_screen;
    const HWND handle = handle_of(window);
    if (handle == nullptr || !f.entered) {
        return;
    }
    f.entered = false;
    // The frame comes back; the window layer asks for the size, which
    // brings the reshape it waits for, and then for the place.
    SetWindowLongPtrW(handle, GWL_STYLE, f.style);
    SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

bool window_position_win32(std::uint64_t window, std::int32_t* x, std::int32_t* y)
{
    const HWND handle = handle_of(window);
    POINT client{0, 0};
    if (handle == nullptr || !ClientToScreen(handle, &client)) {
        return false;
    }
    *x = client.x;
    *y = client.y;
    return true;
}

void move_window_win32(std::uint64_t window, std::int32_t x, std::int32_t y)
{
    const HWND handle = handle_of(window);
    if (handle == nullptr) {
        return;
    }
    const POINT inset = client_inset(handle);
    SetWindowPos(handle, nullptr, x - inset.x, y - inset.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}
