/*
 * Converts zero-terminated text between UTF-16 and UTF-8 or code page 437, asking Windows for the
 * length first and converting in a second call.
 */
#include "runtime/platform/wide_text_win32.h"

#include <windows.h>

namespace {

// The code page of the PC's screen characters.
constexpr UINT code_page_437 = 437;

std::wstring wide_of(UINT code_page, DWORD flags, const char* text)
{
    const int length = MultiByteToWideChar(code_page, flags, text, -1, nullptr, 0);
    // The length counts the terminator: 1 is an empty text and 0 a failed conversion.
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(code_page, flags, text, -1, wide.data(), length);
    // Drops the terminator that the call wrote: "abc" gives length 4 and a string of 3.
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

} // namespace

std::wstring wide_of_utf8(const char* text)
{
    // The flag makes the call fail on malformed UTF-8 instead of putting in replacement
    // characters.
    return wide_of(CP_UTF8, MB_ERR_INVALID_CHARS, text);
}

std::string utf8_of_wide(const wchar_t* text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

std::wstring wide_of_code_page_437(const char* text)
{
    return wide_of(code_page_437, 0, text);
}
