/*
 * Works on the Win32 desktop through plain calls that keep no state between them. A native window
 * travels as a 64-bit integer, with 0 for none, and is cast back to an HWND before use. Failed
 * lookups fall back quietly: a missing icon leaves that icon unset, and an unreadable DPI gives
 * scale 1.
 */
#include "runtime/platform/win32/desktop_win32.h"

#include "runtime/platform/wide_text_win32.h"

#include <windows.h>
// After windows.h.
#include <algorithm>
#include <shellscalingapi.h>

namespace {

// The resolution Windows calls 100 %.
constexpr UINT base_dots_per_inch = 96;
// The name of the icon resource: freeglut's window class looks for it.
constexpr const wchar_t* icon_resource = L"GLUT_ICON";

// LR_SHARED leaves the icon with the system, which hands out the same handle on later loads, so
// callers never destroy it. Null when the executable has no such resource.
HICON load_icon(int size)
{
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), icon_resource, IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

} // namespace

std::uint64_t current_native_window_win32()
{
    const HDC context = wglGetCurrentDC();
    return context != nullptr ? reinterpret_cast<std::uintptr_t>(WindowFromDC(context)) : 0;
}

void introduce_window_win32(std::uint64_t window, const window_introduction& introduction)
{
    const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (handle == nullptr) {
        return;
    }
    const std::wstring title = wide_of_utf8(introduction.utf8_title != nullptr ? introduction.utf8_title : "");
    SetWindowTextW(handle, title.c_str());
    const HICON big = load_icon(GetSystemMetrics(SM_CXICON));
    const HICON small = load_icon(GetSystemMetrics(SM_CXSMICON));
    if (big != nullptr) {
        SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (small != nullptr) {
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

std::int32_t desktop_scale_win32(std::int32_t width, std::int32_t height)
{
    const HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpi_x = base_dots_per_inch;
    UINT dpi_y = base_dots_per_inch;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y) != S_OK) {
        return 1;
    }
    // Integer division rounds down: 144 DPI gives 1, 192 gives 2.
    const auto scale = static_cast<std::int32_t>(dpi_y / base_dots_per_inch);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (width <= 0 || height <= 0 || !GetMonitorInfoW(monitor, &info)) {
        return std::max(1, scale);
    }
    // A window larger than the work area would be cut off: the largest
    // scale that fits it.
    const RECT& work = info.rcWork;
    // For 640 x 480 on a 1920 x 1040 work area this is min(3, 2) = 2. A window larger than the
    // area gives 0, which the last line lifts to 1.
    const std::int32_t fits = std::min((work.right - work.left) / width, (work.bottom - work.top) / height);
    return std::max(1, std::min(scale, fits));
}
