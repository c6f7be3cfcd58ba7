// Answers a message box of another program in the same Windows session, as
// a person would press its button: keys typed at the X server do not
// reliably reach a box under Wine, so the box is found by its caption and
// its button pressed.
//
//   box_answer CAPTION BUTTON [LIMIT_MS]
//
// BUTTON is ok, yes or no. The box's text goes to standard output, so the
// caller can check it; the status is 0 once the button was pressed, 1 when
// no such box came within the limit (5000 ms unless given), 2 when the box
// has no such button, 3 on bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <windows.h>

namespace {

// The class of every dialog box, message boxes among them; the static
// control of a message box's text.
constexpr const wchar_t* dialog_class = L"#32770";
constexpr int message_box_text_control = 0xFFFF;

int button_of(const char* name)
{
    if (std::strcmp(name, "ok") == 0) {
        return IDOK;
    }
    if (std::strcmp(name, "yes") == 0) {
        return IDYES;
    }
    if (std::strcmp(name, "no") == 0) {
        return IDNO;
    }
    return 0;
}

std::wstring wide_of(const char* text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

void print_text(HWND box)
{
    wchar_t text[1024] = L"";
    GetDlgItemTextW(box, message_box_text_control, text, 1024);
    char utf8[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || button_of(argv[2]) == 0) {
        std::fprintf(stderr, "usage: box_answer CAPTION ok|yes|no [LIMIT_MS]\n");
        return 3;
    }
    const std::wstring caption = wide_of(argv[1]);
    const int button = button_of(argv[2]);
    const auto limit = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 5000);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    HWND box = nullptr;
    while ((box = FindWindowW(dialog_class, caption.c_str())) == nullptr &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (box == nullptr) {
        return 1;
    }
    print_text(box);
    const HWND control = GetDlgItem(box, button);
    if (control == nullptr) {
        return 2;
    }
    SendMessageW(control, BM_CLICK, 0, 0);
    return 0;
}
