#include "runtime/platform/win32/message_box_win32.h"

#include "runtime/platform/platform.h"
#include "runtime/platform/wide_text_win32.h"

#include <windows.h>

static_assert(box_ok == MB_OK && box_yes_no == MB_YESNO && box_system_modal == MB_SYSTEMMODAL);
static_assert(box_result_ok == IDOK && box_result_yes == IDYES && box_result_no == IDNO);

std::int32_t message_box_win32(const char* text, const char* caption, std::uint32_t type)
{
    const std::wstring wide_text = wide_of_code_page_437(text);
    const std::wstring wide_caption = wide_of_code_page_437(caption);
    // No owner window: the box is the process's own, whichever thread
    // shows it, and it shows even before the window exists.
    return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), type);
}
